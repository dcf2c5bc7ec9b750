/*
 * Blanks scratch records wherever a protected surface is sampled, so that the later image pass
 * finds a line strength of 0 there. Init stores the frame size in the instance, and Evaluate needs
 * it to turn a pixel position into a record index. The block itself is looked up again for each
 * sample and not kept.
 */
#include "shaders/pencil_protection.h"

#include "common/item_lookup.h"
#include "common/memory.h"
#include "module/activation.h"
#include "module/shared_callbacks.h"
#include "shaders/pencil_scratch.h"

namespace {

constexpr char Title[] = "Glimmerkit - Pencil Shader Protection";

PencilProtectionInstance *AsProtection(Instance instance) {
    return static_cast<PencilProtectionInstance *>(instance);
}

// Callbacks in slot order.

Instance Create() { return NewPlainInstance<PencilProtectionInstance>(); }

const char *Init(Instance instance) {
    PencilProtectionInstance *p = AsProtection(instance);
    // Without scene information the sizes keep their earlier values. While they are still 0,
    // IndexOf turns down every pixel and nothing is blanked.
    TakeRenderedFrameSize(p->frameWidth, p->frameHeight);
    return nullptr;
}

void Evaluate(Instance instance, ShadingSample *sample) {
    const PencilProtectionInstance *p = AsProtection(instance);
    const auto *memory = LookupService<RenderMemoryFuncs>(ServiceRenderMemory);
    const auto *items = LookupService<ItemInfoFuncs>(ServiceItemInfo);
    if (!memory || !items || !ItemExists(&sample->object, items, ItemKindObject)) return;

    // Only a block that a pencil surface made; a pixel outside the frame or block is skipped.
    PencilScratchBlock block = PencilScratchBlock::Find(memory);
    std::uint64_t index = 0;
    // A block of unknown size has a record count of 0, so this test also covers a missing or
    // foreign block. In a frame 640 wide, pixel (3, 2) gives index 1283. Sampling the same pixel
    // again just clears it again.
    if (block.IndexOf(sample->pixelX, sample->pixelY, p->frameWidth, p->frameHeight, index)) {
        block.Blank(index);
    }
}

const char *Description(Instance) { return Title; }

}  // namespace

std::int32_t ActivatePencilProtectionShader(std::int32_t version, HostGlobalFunc global,
                                            void *local, void * /*serverData*/) {
    ShaderHandler handler{};
    handler.create = Create;
    handler.destroy = FreeInstance;
    handler.copy = CopyWholeRecord<PencilProtectionInstance>;
    // Nothing is loaded or saved: the instance holds only the frame size, which Init takes afresh.
    handler.load = ReturnNull(handler.load);
    handler.save = ReturnNull(handler.save);
    handler.init = Init;
    handler.cleanup = DoNothing(handler.cleanup);
    handler.newTime = ReturnNull(handler.newTime);
    handler.evaluate = Evaluate;
    handler.flags = ReturnNull(handler.flags);
    handler.description = Description;
    handler.useItems = ReturnNull(handler.useItems);
    handler.changeID = DoNothing(handler.changeID);
    return ActivateHandler(version, global, local, handler);
}
