// The five tiny callbacks that many handler records share, typed for every slot they fill.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "host/module.h"

template <typename Slot>
struct SharedCallback;

template <typename Result, typename... Args>
struct SharedCallback<Result (*)(Args...)> {
    // return-null: 0, null, no error, no flags, no items.
    static Result ReturnNull(Args...) { return Result(); }
    // do-nothing.
    static void DoNothing(Args...) {}
};

// return-null for the slot type of `slot`.
template <typename Slot>
constexpr Slot ReturnNull(Slot /*slot*/ = nullptr) {
    return &SharedCallback<Slot>::ReturnNull;
}

// do-nothing for a slot without result.
template <typename Slot>
constexpr Slot DoNothing(Slot /*slot*/ = nullptr) {
    return &SharedCallback<Slot>::DoNothing;
}

// copy of a plain record: every field of the first instance into the second. Shared by every
// tool whose copy takes the whole record.
template <typename Record>
const char *CopyWholeRecord(Instance source, Instance destination) {
    *static_cast<Record *>(destination) = *static_cast<const Record *>(source);
    return nullptr;
}

// free-instance.
void FreeInstance(Instance instance);

// The flags of the projection shaders: colour, luminosity and diffuse written, rays cast
// through the host.
constexpr std::uint32_t ColorLuminosityDiffuseAndRays =
    ShaderFlagColor | ShaderFlagLuminosity | ShaderFlagDiffuse | ShaderFlagCastsRays;

// flags callback returning ColorLuminosityDiffuseAndRays.
std::uint32_t FlagsColorLuminosityDiffuseAndRays(Instance instance);

// change-first-id: the host's second list entry becomes the instance's first field.
void ChangeFirstId(Instance instance, const ItemId *ids);

// The module's shutdown.
void ShutdownModule();
