#include "shaders/pencil_composition.h"

#include <algorithm>
#include <cstring>

namespace {

// Single-precision constants, used at double precision.
constexpr float OneOver255 = PencilOneOver255;
constexpr float OneOver127 = 0.007874016f;
constexpr float OneThird = 0.33333334f;
constexpr float HardContrast = 0.99999f;

double Clamped01(double value) { return value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value; }

// The bits of a record's first eight bytes other than those of its variation, as a word.
std::uint64_t MaskWithoutVariation() {
    PencilScratchRecord r;
    std::memset(&r, 0xFF, sizeof r);
    r.variation = 0;
    std::uint64_t word;
    std::memcpy(&word, &r, sizeof word);
    return word;
}

// Colour c as the first three of four bytes, and the fourth.
void PutColor(const int c[3], std::uint8_t fourth, std::uint8_t bytes[4]) {
    for (int i = 0; i < 3; ++i) bytes[i] = static_cast<std::uint8_t>(c[i]);
    bytes[3] = fourth;
}

void TakeBackground(const PencilFilterInstance &f, int p[3]) {
    for (int i = 0; i < 3; ++i) p[i] = f.backgroundColor[i] & 0xFF;
}

}  // namespace

PencilTables::PencilTables() {
    for (int i = 0; i < 256; ++i) {
        const double c = i == 255 ? HardContrast : i * double(OneOver255);
        contrast[i] = 1.0 / (1.0 - c);
        bias[i] = static_cast<float>(static_cast<std::int8_t>(i) * double(OneOver127));
        // Line weight: W is 1 for a faint record and 0 for the strongest.
        const float w = static_cast<float>((255 - i) * double(OneOver255));
        weight[i] = w;
        strength[i] = 1.0f - w;
        value[i] = i;
    }
    for (int sum = 0; sum < PencilBrightnessSums; ++sum) {
        brightness[sum] = sum * static_cast<double>(OneThird) * OneOver255;
    }
}

PencilSurface::PencilSurface(const PencilTables &t)
    : tables(t), firstWordMask(MaskWithoutVariation()) {
    ForgetSteps();
}

void PencilSurface::ForgetSteps() {
    for (int sum = 0; sum < PencilBrightnessSums; ++sum) {
        steps.ambientLow[sum][PencilStampByte] = 0;
        steps.lowLine[sum][PencilStampByte] = 0;
    }
}

void PencilSurface::Start(const PencilScratchRecord &r) {
    KeyOf(r, keyWords);
    record_ = r;
    if (++stamp == 0) {  // the stamps ran out: forget every step
        ForgetSteps();
        stamp = 1;
    }
    alternate = (r.lineFlags & PencilAlternateContrast) != 0;
    brightLines = (r.lineFlags & PencilBrightColoredLines) != 0;
    linesInHighlights = (r.lineFlags & PencilLinesInHighlights) != 0;
    for (int i = 0; i < 3; ++i) highLine[i] = r.highlightLineColor[i];
    k = tables.contrast[r.imageContrast];
    beta = tables.bias[static_cast<std::uint8_t>(r.brightnessBias)];
    // Black ambient colours add nothing and scale by exactly 1.
    ambient = false;
    for (int i = 0; i < 3; ++i) {
        ambient |= r.lowlightAmbientColor[i] != 0 || r.highlightAmbientColor[i] != 0;
    }
}

// Ambient colours weighted by the rendered brightness L: the lowlight one by 1 - a, the
// highlight one by a.
void PencilSurface::WorkAmbient(int sum) {
    const double l = tables.brightness[sum];
    const double a = Clamped01(alternate ? k * (l + beta - 0.5) + 0.5 : l + beta);
    int low[3], high[3];
    for (int i = 0; i < 3; ++i) {
        low[i] = static_cast<std::uint8_t>(record_.lowlightAmbientColor[i] * (1.0 - a));
        high[i] = static_cast<std::uint8_t>(record_.highlightAmbientColor[i] * a);
    }
    PutColor(low, stamp, steps.ambientLow[sum]);
    PutColor(high, 0, steps.ambientHigh[sum]);
    steps.oneMinusH[sum] = 1.0 - tables.brightness[high[0] + high[1] + high[2]];
}

// Tone values of the brightness M after the ambient step, kept in single precision. M + beta
// is exact in double precision (both terms are multiples of 2^-33 below 4), so M + beta - 0.5
// is the tone less 0.5 exactly.
void PencilSurface::WorkTone(int sum) {
    const float m = static_cast<float>(tables.brightness[sum]);
    const float mAlt = static_cast<float>(Clamped01(k * (double(m) + beta - 0.5) + 0.5));
    steps.tone[sum] = alternate ? double(mAlt) : double(m) + beta;
    // Lowlight line colour, darkened with the tone unless coloured lines stay bright.
    const double lineScale = alternate ? mAlt : m;
    int line[3];
    for (int i = 0; i < 3; ++i) {
        const std::uint8_t c = record_.lowlightLineColor[i];
        line[i] = brightLines ? c : static_cast<int>(c * lineScale);
    }
    PutColor(line, stamp, steps.lowLine[sum]);
}

namespace {

// The output colour of a pixel of line strength v (not 0) on the current surface, starting
// from the rendered colour p. The weights beta, W, D, M, M', Q and 1 - T are rounded to single
// precision where they are kept; everything else is worked in double precision.
void ComposeStrengthPixel(const PencilFilterInstance &f, PencilSurface &surface, std::uint8_t v,
                          int p[3]) {
    // Every channel value stays within 0 ... 255, so tables.value takes any of them.
    const double *value = surface.tables.value;
    const PencilSteps &steps = surface.steps;
    const double w = surface.tables.weight[v];
    const double d = surface.tables.strength[v];

    // The lowlight ambient is added, then the highlight ambient laid over it like a screen.
    if (surface.ambient) {
        const int sum = p[0] + p[1] + p[2];
        surface.NeedAmbient(sum);
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i) {
            p[i] = std::min(255, p[i] + steps.ambientLow[sum][i]);
            p[i] = static_cast<int>(value[p[i]] * steps.oneMinusH[sum]);
            p[i] = std::min(255, p[i] + steps.ambientHigh[sum][i]);
        }
    }

    // Tone values: T (line coverage) and Q (highlight line strength).
    const int sum = p[0] + p[1] + p[2];
    surface.NeedTone(sum);
    const double tone = steps.tone[sum];
    double t;
    float q;
    if (surface.alternate) {
        t = tone + w;
        q = static_cast<float>(d * tone);
    } else {
        t = surface.k * (w + (tone - 0.5)) + 0.5;
        q = static_cast<float>(surface.k * (d * tone - 0.5) + 0.5);
    }
    t = Clamped01(t);
    q = static_cast<float>(Clamped01(q));

    // With a solid background the ambient steps only influenced M.
    if (f.solidBackground) TakeBackground(f, p);

    // The lowlight line covers the pixel with the weight 1 - T; at T = 1 it leaves the pixel
    // exactly as it is (P x 1, then line x 0 + P x 1).
    if (t < 1.0) {
        const float oneMinusT = static_cast<float>(1.0 - t);
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i) {
            p[i] = static_cast<int>(value[p[i]] * t);
            p[i] = static_cast<int>(value[steps.lowLine[sum][i]] * double(oneMinusT) +
                                    value[p[i]] * t);
        }
    }

    // The highlight line grows with the variation and the brightness; at Q = 0 it leaves the
    // pixel exactly as it is.
    if (surface.linesInHighlights && q > 0.0f) {
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i) {
            p[i] = static_cast<int>(surface.highLine[i] * double(q) + value[p[i]] * (1.0 - q));
        }
    }
}

// The output colour p of the pixel with record r, from the rendered colour p.
void ComposeRecordPixel(const PencilFilterInstance &f, PencilSurface &surface,
                        const PencilScratchRecord &r, int p[3]) {
    if (r.variation == 0) {
        if (f.solidBackground) TakeBackground(f, p);
        return;
    }
    surface.Take(r);
    ComposeStrengthPixel(f, surface, r.variation, p);
}

}  // namespace

void ComposePencilPixels(const PencilFilterInstance &f, PencilSurface &surface, PencilLaneRun lanes,
                         const PencilScratchBlock &block, std::uint64_t first,
                         const std::uint8_t *const planes[3], std::int32_t count,
                         std::int32_t *const out[3]) {
    std::uint64_t inBlock = 0;
    const std::uint8_t *records = block.Records(first, static_cast<std::uint64_t>(count), inBlock);
    const auto withRecords = static_cast<std::int32_t>(inBlock);
    std::int32_t i = 0;
    while (i < count) {
        if (lanes && i < withRecords) {
            const PencilLanePixels pixels{records + i * sizeof(PencilScratchRecord),
                                          {planes[0] + i, planes[1] + i, planes[2] + i},
                                          {out[0] + i, out[1] + i, out[2] + i}};
            i += lanes(f, surface, pixels, withRecords - i);
        }
        // Pixels that start another surface or have no line, and the last few: one at a time.
        const std::int32_t end = lanes ? std::min(count, i + PencilMaxLanes) : count;
        for (; i < end; ++i) {
            int p[3] = {planes[0][i], planes[1][i], planes[2][i]};
            ComposeRecordPixel(f, surface, block.Read(first + static_cast<std::uint64_t>(i)), p);
            for (int c = 0; c < 3; ++c) out[c][i] = p[c];
        }
    }
}

PencilLaneRun PencilLanesFor(int maxLanes) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (maxLanes >= 8 && __builtin_cpu_supports("avx512f")) return ComposePencilLanesAvx512;
    if (maxLanes >= 4 && __builtin_cpu_supports("avx2")) return ComposePencilLanesAvx2;
#else
    (void)maxLanes;
#endif
    return nullptr;
}
