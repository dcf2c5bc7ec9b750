// The pencil tools' scratch block: one record per pixel in the host's render memory. The
// surface pass fills the records, the protection shader blanks them, and the filter pass turns
// them into lines and clears the block after the frame.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/services.h"

// The render-memory block of one record per pixel, row after row.
inline constexpr char PencilScratchName[] = "GLIMMERKIT_SURFSCRATCH_MEMORY";

// One pixel's record in the scratch block.
struct PencilScratchRecord {
    std::uint8_t variation;  // line strength; 0: nothing to draw
    std::int8_t brightnessBias;
    std::uint8_t imageContrast;
    std::uint8_t lowlightLineColor[3];
    std::uint8_t lineFlags;
    std::uint8_t highlightLineColor[3];
    std::uint8_t lowlightAmbientColor[3];
    std::uint8_t highlightAmbientColor[3];
};
static_assert(sizeof(PencilScratchRecord) == 16, "a scratch record is 16 bytes");

// Bits of lineFlags; the surface pass keeps the others as it finds them.
enum : std::uint8_t {
    PencilBrightColoredLines = 1,
    PencilLinesInHighlights = 4,
    PencilAlternateContrast = 8,
};

// The scratch block as found in render memory: its bytes and how many whole records they
// hold. The host tells only where a block is, not its size, so the record count is what the
// module asked for when it created the block; a block of that name that this module did not
// create has an unknown size and holds no usable record. Every access goes through the record
// count, so nothing outside the block is touched.
class PencilScratchBlock {
public:
    PencilScratchBlock() = default;
    PencilScratchBlock(std::uint8_t *bytes, std::uint64_t recordCount)
        : bytes_(bytes), recordCount_(bytes ? recordCount : 0) {}

    // The block of that name in the host's render memory; empty when there is none.
    static PencilScratchBlock Find(const RenderMemoryFuncs *memory);
    // A new block of one record per pixel of a width x height frame, with every variation
    // byte cleared; empty when the host cannot give it. The frame's sides are counted in 16
    // bits. The block is remembered module-wide with its record count.
    static PencilScratchBlock Create(const RenderMemoryFuncs *memory, std::int32_t width,
                                     std::int32_t height);

    bool Exists() const { return bytes_ != nullptr; }
    // False for a block of unknown size: one this module did not create.
    bool Usable() const { return recordCount_ != 0; }
    std::uint64_t recordCount() const { return recordCount_; }

    // The record of pixel (x, y) in rows of `width`; false when the pixel lies outside the
    // rows or the block.
    bool IndexOf(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                 std::uint64_t &index) const;

    // The record at index; an empty record past the end.
    PencilScratchRecord Read(std::uint64_t index) const {
        PencilScratchRecord record{};
        if (index < recordCount_)
            std::memcpy(&record, bytes_ + index * sizeof record, sizeof record);
        return record;
    }
    // The bytes of the records from index `first` on and how many of the `count` wanted lie
    // in the block (0, with no bytes, when none do).
    const std::uint8_t *Records(std::uint64_t first, std::uint64_t count,
                                std::uint64_t &inBlock) const;
    void Write(std::uint64_t index, const PencilScratchRecord &record);
    void Blank(std::uint64_t index);
    // All 16 bytes of the `count` records from index `first` that lie in the block set to 0.
    void BlankRange(std::uint64_t first, std::uint64_t count);

private:
    std::uint8_t *bytes_ = nullptr;
    std::uint64_t recordCount_ = 0;
};

// The rendered image size from "LW Scene Info 2"; both stay as they are without it.
void TakeRenderedFrameSize(std::int32_t &width, std::int32_t &height);
