/*
 * Finds, creates and gives bounded access to the per-pixel scratch block. Create records the
 * address and record count in module state, and Find compares against that address to recover the
 * size, so a block becomes usable only after a successful Create in this module.
 */
#include "shaders/pencil_scratch.h"

#include <algorithm>

#include "module/global.h"

namespace {
constexpr std::size_t RecordBytes = sizeof(PencilScratchRecord);

// The block this module created and its record count. Render memory lives as long as the
// host, so the address stays the block's.
PencilScratchBlock createdBlock;
}  // namespace

PencilScratchBlock PencilScratchBlock::Find(const RenderMemoryFuncs *memory) {
    if (!memory || !memory->find) return {};
    auto *bytes = static_cast<std::uint8_t *>(memory->find(PencilScratchName));
    if (!bytes) return {};
    const bool created = bytes == createdBlock.bytes_;
    // A foreign block keeps its address but gets a count of 0, so Exists is true while Usable is
    // false.
    return PencilScratchBlock(bytes, created ? createdBlock.recordCount_ : 0);
}

PencilScratchBlock PencilScratchBlock::Create(const RenderMemoryFuncs *memory, std::int32_t width,
                                              std::int32_t height) {
    if (!memory || !memory->create || width <= 0 || height <= 0 || width > 0xFFFF ||
        height > 0xFFFF) {
        return {};
    }
    const std::uint64_t records = static_cast<std::uint64_t>(width) * height;
    // The host takes the size in 32 bits. A 16384 x 16384 frame needs exactly 4294967296 bytes,
    // one too many, and is refused; the 64-bit product keeps the test exact.
    if (records * RecordBytes > 0xFFFFFFFFu) return {};
    auto *bytes = static_cast<std::uint8_t *>(
        memory->create(PencilScratchName, static_cast<std::uint32_t>(records * RecordBytes)));
    if (!bytes) return {};
    // Only byte 0 of each record, the variation, is cleared here; that alone marks it as having no
    // line.
    for (std::uint64_t i = 0; i < records; ++i) bytes[i * RecordBytes] = 0;
    createdBlock = PencilScratchBlock(bytes, records);
    return createdBlock;
}

bool PencilScratchBlock::IndexOf(std::int32_t x, std::int32_t y, std::int32_t width,
                                 std::int32_t height, std::uint64_t &index) const {
    // Negative positions must be rejected before the casts below, which would turn them into huge
    // unsigned values. On failure, index is left untouched.
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const std::uint64_t at = static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(width) +
                             static_cast<std::uint64_t>(x);
    if (at >= recordCount_) return false;
    index = at;
    return true;
}

const std::uint8_t *PencilScratchBlock::Records(std::uint64_t first, std::uint64_t count,
                                                std::uint64_t &inBlock) const {
    // Subtracting first from the count avoids the overflow that first + count could cause. With
    // 100 records, first 90 and count 20 give 10.
    inBlock = first < recordCount_ ? std::min(count, recordCount_ - first) : 0;
    return inBlock > 0 ? bytes_ + first * RecordBytes : nullptr;
}

void PencilScratchBlock::Write(std::uint64_t index, const PencilScratchRecord &record) {
    if (index < recordCount_) std::memcpy(bytes_ + index * RecordBytes, &record, RecordBytes);
}

void PencilScratchBlock::Blank(std::uint64_t index) {
    if (index < recordCount_) std::memset(bytes_ + index * RecordBytes, 0, RecordBytes);
}

void PencilScratchBlock::BlankRange(std::uint64_t first, std::uint64_t count) {
    if (first >= recordCount_) return;
    // Trimmed to the block's end, so a frame larger than the block clears only the records that
    // exist.
    if (count > recordCount_ - first) count = recordCount_ - first;
    if (count > 0) std::memset(bytes_ + first * RecordBytes, 0, count * RecordBytes);
}

void TakeRenderedFrameSize(std::int32_t &width, std::int32_t &height) {
    const auto *scene = LookupService<SceneInfoRecord>(ServiceSceneInfo);
    if (!scene) return;
    width = scene->frameWidth;
    height = scene->frameHeight;
}
