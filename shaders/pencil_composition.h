// The pencil image pass's per-pixel composition: the factors tabled once per frame, the current
// surface with its steps by brightness, and the composition of a chunk of pixels. Runs of one
// surface go several pixels at once on the processor's vector unit where it has one
// (pencil_lanes_*.cpp), the other pixels one at a time; the results are the same bit for bit.
#pragma once

#include <cstdint>
#include <cstring>

#include "shaders/pencil_filter.h"
#include "shaders/pencil_scratch.h"

inline constexpr int PencilBrightnessSums = 3 * 255 + 1;
// 1 / 255 in single precision, used at double precision.
inline constexpr float PencilOneOver255 = 0.003921569f;

// The per-record and per-brightness factors, worked once per frame for every byte value
// exactly as the composition would work them per pixel.
struct PencilTables {
    PencilTables();

    double contrast[256];  // K by image contrast byte
    float bias[256];       // beta by the bias byte's bits
    // Single-precision W and D = 1 - W by variation, widened (exactly) once here.
    double weight[256];
    double strength[256];
    // Channel values 0 ... 255 as doubles: a load in place of a conversion per use.
    double value[256];
    double brightness[PencilBrightnessSums];  // brightness 0 ... 1 by the sum of r, g and b
};

// The surface's steps by brightness sum, each worked when a pixel first needs it and valid
// while its stamp is the surface's. Colours are kept as bytes 0, 1 and 2 of four, which the
// vector code reads as one word; byte 3 of the first colour of a step is its stamp.
inline constexpr int PencilStampByte = 3;
struct PencilSteps {
    // The ambient step of the rendered colour: the scaled ambient colours and the screen
    // factor 1 - h.
    std::uint8_t ambientLow[PencilBrightnessSums][4];
    std::uint8_t ambientHigh[PencilBrightnessSums][4];
    double oneMinusH[PencilBrightnessSums];
    // The tone step of the colour after the ambient step: the lowlight line colour, and
    // M + beta in the normal mode, M' in the alternate one, by which the colour is scaled.
    std::uint8_t lowLine[PencilBrightnessSums][4];
    double tone[PencilBrightnessSums];
};

// What the pixels of one surface share: the record's factors and its steps by brightness sum,
// which depend on nothing else. Within a surface only the variation and the rendered colour
// change from pixel to pixel, so most pixels find their steps worked out.
class PencilSurface {
public:
    explicit PencilSurface(const PencilTables &tables);

    // True when r belongs to the current surface.
    bool Holds(const PencilScratchRecord &r) const {
        std::uint64_t words[2];
        KeyOf(r, words);
        return stamp != 0 && words[0] == keyWords[0] && words[1] == keyWords[1];
    }
    // Starts the surface of record r unless r belongs to the current one.
    void Take(const PencilScratchRecord &r) {
        if (!Holds(r)) Start(r);
    }

    // The step entries of brightness sum `sum`, worked if the surface has none yet.
    void NeedAmbient(int sum) {
        if (steps.ambientLow[sum][PencilStampByte] != stamp) WorkAmbient(sum);
    }
    void NeedTone(int sum) {
        if (steps.lowLine[sum][PencilStampByte] != stamp) WorkTone(sum);
    }
    void WorkAmbient(int sum);
    void WorkTone(int sum);

    const PencilTables &tables;
    PencilSteps steps;
    std::uint8_t stamp = 0;  // 0: no surface yet
    bool alternate = false, brightLines = false, linesInHighlights = false, ambient = false;
    double k = 0.0;
    float beta = 0.0f;
    double highLine[3] = {0.0, 0.0, 0.0};
    // The current surface's record as two words with the variation's bits cleared, and the
    // mask that clears them from the first.
    std::uint64_t keyWords[2] = {0, 0};
    const std::uint64_t firstWordMask;

private:
    // A record without its variation, read as two words with the variation's bits masked
    // off; writing the byte into a copy instead would stall every pixel's read of the words.
    void KeyOf(const PencilScratchRecord &r, std::uint64_t words[2]) const {
        std::memcpy(words, &r, 2 * sizeof words[0]);
        words[0] &= firstWordMask;
    }
    void Start(const PencilScratchRecord &r);
    void ForgetSteps();

    PencilScratchRecord record_{};
};

// A run of pixels for the lane composition: each pointer is at the run's first pixel.
struct PencilLanePixels {
    const std::uint8_t *records;    // the pixels' records, one after another
    const std::uint8_t *planes[3];  // the rendered colour, channel by channel
    std::int32_t *out[3];           // the composed colour, channel by channel
};

// Composes pixels of the current surface with the vector unit, a group of lanes at a time,
// while every pixel of a group has a record of that surface or a record without a line. Returns
// how many it composed from the run's first: a multiple of the lane count, at most `count`.
using PencilLaneRun = std::int32_t (*)(const PencilFilterInstance &f, PencilSurface &surface,
                                       const PencilLanePixels &pixels, std::int32_t count);
inline constexpr int PencilMaxLanes = 8;

// Composes `count` pixels into out from the rendered colours of planes and the records of the
// block from index `first` on: runs of one surface with `lanes` where given, the other pixels
// one at a time. Pixels beyond the block's end have no record; record-less pixels keep their
// colour or take the solid background.
void ComposePencilPixels(const PencilFilterInstance &f, PencilSurface &surface, PencilLaneRun lanes,
                         const PencilScratchBlock &block, std::uint64_t first,
                         const std::uint8_t *const planes[3], std::int32_t count,
                         std::int32_t *const out[3]);

// The widest lane composition this processor runs with at most `maxLanes` lanes (8: AVX-512,
// 4: AVX2); null when it has none, and pixels are composed one at a time.
PencilLaneRun PencilLanesFor(int maxLanes);
// The lane compositions of each instruction set, each built for that set alone
// (pencil_lanes_avx2.cpp, pencil_lanes_avx512.cpp): call one only where the processor has it.
std::int32_t ComposePencilLanesAvx2(const PencilFilterInstance &f, PencilSurface &surface,
                                    const PencilLanePixels &pixels, std::int32_t count);
std::int32_t ComposePencilLanesAvx512(const PencilFilterInstance &f, PencilSurface &surface,
                                      const PencilLanePixels &pixels, std::int32_t count);
