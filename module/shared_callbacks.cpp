#include "module/shared_callbacks.h"

#include <cstring>

void FreeInstance(Instance instance) { std::free(instance); }

std::uint32_t FlagsColorLuminosityDiffuseAndRays(Instance /*instance*/) {
    return ColorLuminosityDiffuseAndRays;
}

void ChangeFirstId(Instance instance, const ItemId *ids) {
    if (!instance || !ids) return;
    // The first field of every instance that uses this slot is its ItemId.
    std::memcpy(instance, &ids[1], sizeof(ItemId));
}

void ShutdownModule() {}
