// The pencil image pass's composition of runs of pixels, written once for any lane width. Each
// pencil_lanes_*.cpp file supplies its instruction set's operations as L and is built for that
// set alone. Everything here has internal linkage and the composition calls only functions
// defined out of line elsewhere, so no function built for a wider set can stand in for one
// that the rest of the module calls.
//
// L gives D (L::Width doubles), I (L::Width 32-bit integers) and a mask type, with loads,
// gathers, conversions and selections; doubles are added and multiplied with the operators.
// Every step is the one-pixel composition's (pencil_composition.cpp) in the same order and
// precision, lane by lane: conversions truncate like a cast, Single rounds to float and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "shaders/pencil_composition.h"

namespace {

// x clamped to 0 ... 1. The tone values are never NaN or -0, so the larger of x and 0, then
// the smaller of that and 1, are what the comparisons give.
template <class L>
typename L::D Clamped01(typename L::D x) {
    return L::Min(L::Max(x, L::SplatD(0.0)), L::SplatD(1.0));
}

template <class L>
typename L::I SumOf(const typename L::I p[3]) {
    return L::Add(L::Add(p[0], p[1]), p[2]);
}

// Works the steps that some lane's brightness sum finds stale on the surface.
template <class L>
__attribute__((noinline)) void WorkSteps(PencilSurface &surface, const std::uint8_t (*stamped)[4],
                                         typename L::I sums, void (PencilSurface::*work)(int)) {
    std::int32_t sum[L::Width];
    L::Store(sum, sums);
    for (int i = 0; i < L::Width; ++i) {
        if (stamped[sum[i]][PencilStampByte] != surface.stamp) (surface.*work)(sum[i]);
    }
}

// The stamped colours of the steps of every lane's brightness sum, worked first where they are
// not the surface's.
template <class L>
typename L::I StampedColors(PencilSurface &surface, const std::uint8_t (*stamped)[4],
                            typename L::I stampWord, typename L::I sums,
                            void (PencilSurface::*work)(int)) {
    const typename L::I colors = L::GatherI(stamped, sums);
    if (L::AllEqual(L::StampOf(colors), stampWord)) return colors;
    WorkSteps<L>(surface, stamped, sums, work);
    return L::GatherI(stamped, sums);
}

// What a run's pixels share, read once per run so that it stays in registers.
template <class L>
struct RunValues {
    using D = typename L::D;
    RunValues(const PencilFilterInstance &f, const PencilSurface &surface)
        : stampWord(
              L::StampOf(L::Splat(static_cast<std::int32_t>(std::uint32_t{surface.stamp} << 24)))),
          k(L::SplatD(surface.k)),
          ambient(surface.ambient),
          alternate(surface.alternate),
          linesInHighlights(surface.linesInHighlights),
          solidBackground(f.solidBackground != 0) {
        for (int c = 0; c < 3; ++c) {
            background[c] = L::SplatD(f.backgroundColor[c] & 0xFF);
            highLine[c] = L::SplatD(surface.highLine[c]);
        }
    }

    typename L::I stampWord;  // the surface's stamp where colour words hold it
    D k, background[3], highLine[3];
    bool ambient, alternate, linesInHighlights, solidBackground;
    const D half = L::SplatD(0.5), one = L::SplatD(1.0);
    const D c255 = L::SplatD(255.0), oneOver255 = L::SplatD(double(PencilOneOver255));
};

// The ambient step of the rendered colours p: the lowlight ambient added, then the highlight
// ambient laid over it like a screen.
template <class L>
void AmbientStepLanes(PencilSurface &surface, const RunValues<L> &b, typename L::I p[3]) {
    const PencilSteps &steps = surface.steps;
    const typename L::I sum = SumOf<L>(p);
    const typename L::I low =
        StampedColors<L>(surface, steps.ambientLow, b.stampWord, sum, &PencilSurface::WorkAmbient);
    const typename L::D oneMinusH = L::Gather(steps.oneMinusH, sum);
    const typename L::I high = L::GatherI(steps.ambientHigh, sum);
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
        p[c] = L::Min255(L::Add(p[c], L::Byte(low, c)));
        p[c] = L::ToI(L::ToD(p[c]) * oneMinusH);
        p[c] = L::Min255(L::Add(p[c], L::Byte(high, c)));
    }
}

// Composes L::Width pixels from their rendered colours p and line strengths v into pd.
template <class L>
void ComposeGroup(PencilSurface &surface, const RunValues<L> &b, typename L::I p[3],
                  typename L::I v, typename L::D pd[3]) {
    using D = typename L::D;
    using I = typename L::I;
    const PencilSteps &steps = surface.steps;
    // W = (255 - v) / 255 and D = 1 - W in single precision, as the tables hold them: 1 - W
    // is exact in double precision, so rounding it once is the single-precision difference.
    const D w = L::Single((b.c255 - L::ToD(v)) * b.oneOver255);
    const D d = L::Single(b.one - w);

    if (b.ambient) AmbientStepLanes<L>(surface, b, p);

    // Tone values: T (line coverage) and Q (highlight line strength).
    const I sum = SumOf<L>(p);
    const I lowLine =
        StampedColors<L>(surface, steps.lowLine, b.stampWord, sum, &PencilSurface::WorkTone);
    const D tone = L::Gather(steps.tone, sum);
    D t, q;
    if (b.alternate) {
        t = tone + w;
        q = L::Single(d * tone);
    } else {
        t = b.k * (w + (tone - b.half)) + b.half;
        q = L::Single(b.k * (d * tone - b.half) + b.half);
    }
    t = Clamped01<L>(t);
    q = Clamped01<L>(q);

    // With a solid background the ambient steps only influenced M.
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) pd[c] = b.solidBackground ? b.background[c] : L::ToD(p[c]);

    // The lowlight line, then the highlight line. One pixel at a time skips the first at
    // T = 1 and the second at Q = 0, where each leaves the pixel exactly as it is; here every
    // lane takes both.
    const D oneMinusT = L::Single(b.one - t);
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
        const D first = L::ToD(L::ToI(pd[c] * t));
        const D line = L::ToD(L::Byte(lowLine, c));
        pd[c] = L::ToD(L::ToI(line * oneMinusT + first * t));
    }
    if (b.linesInHighlights) {
        const D oneMinusQ = b.one - q;
#pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) pd[c] = L::ToD(L::ToI(b.highLine[c] * q + pd[c] * oneMinusQ));
    }
}

// True when each of the L::Width records either has no line (strength 0) or belongs to the
// surface: the slow check for a group that the vector test turned down.
template <class L>
bool RecordlessOrOnSurface(const PencilSurface &surface, const std::uint8_t *records) {
    for (int i = 0; i < L::Width; ++i) {
        const std::uint8_t *record = records + i * sizeof(PencilScratchRecord);
        if (record[offsetof(PencilScratchRecord, variation)] == 0) continue;
        std::uint64_t words[2];
        std::memcpy(words, record, sizeof words);
        if ((words[0] & surface.firstWordMask) != surface.keyWords[0] ||
            words[1] != surface.keyWords[1]) {
            return false;
        }
    }
    return true;
}

// Composes groups of L::Width pixels from the run's first while every record of a group
// belongs to the surface or has no line; returns how many pixels it composed. Pixels without
// a line keep their colour or take the solid background.
template <class L>
std::int32_t ComposeRun(const PencilFilterInstance &f, PencilSurface &surface,
                        const PencilLanePixels &pixels, std::int32_t count) {
    using D = typename L::D;
    if (surface.stamp == 0) return 0;  // no surface yet
    const RunValues<L> b(f, surface);
    const typename L::Wide mask = L::Pattern(surface.firstWordMask, ~std::uint64_t{0});
    const typename L::Wide key = L::Pattern(surface.keyWords[0], surface.keyWords[1]);
    std::int32_t j = 0;
    for (; j + L::Width <= count; j += L::Width) {
        const std::uint8_t *records = pixels.records + j * sizeof(PencilScratchRecord);
        const typename L::I v = L::Strengths(records);
        const bool someRecordless = L::AnyZero(v);
        if ((someRecordless || !L::RecordsMatch(records, mask, key)) &&
            !RecordlessOrOnSurface<L>(surface, records)) {
            break;
        }
        typename L::I p[3];
#pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) p[c] = L::LoadBytes(pixels.planes[c] + j);
        D pd[3];
        ComposeGroup<L>(surface, b, p, v, pd);
        if (someRecordless) {
            const auto recordless = L::Less(L::ToD(v), b.half);
#pragma GCC unroll 3
            for (int c = 0; c < 3; ++c) {
                const D kept = b.solidBackground ? b.background[c]
                                                 : L::ToD(L::LoadBytes(pixels.planes[c] + j));
                pd[c] = L::Select(recordless, kept, pd[c]);
            }
        }
#pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) L::Store(pixels.out[c] + j, L::ToI(pd[c]));
    }
    return j;
}

}  // namespace
