// Test helper: the pencil image pass's per-pixel composition as it was first written, one
// pixel at a time straight from the record's bytes. It is the reference that the module's
// faster pass is checked against bit for bit; it is not used by the module.
#pragma once

#include <algorithm>
#include <cstdint>

#include "shaders/pencil_filter.h"
#include "shaders/pencil_scratch.h"

namespace reference {

// Single-precision constants, used at double precision.
constexpr float OneOver255 = 0.003921569f;
constexpr float OneOver127 = 0.007874016f;
constexpr float OneThird = 0.33333334f;
constexpr float HardContrast = 0.99999f;

inline double Clamped01(double value) { return value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value; }

struct PencilTables {
    PencilTables() {
        for (int i = 0; i < 256; ++i) {
            // 255 x OneOver255 comes out just above 1, which would make the factor huge and
            // negative; HardContrast keeps it positive, near 99864.
            const double c = i == 255 ? HardContrast : i * double(OneOver255);
            contrast[i] = 1.0 / (1.0 - c);
            // The byte is read as signed: 127 gives about 1, 255 gives -1/127 and 128 falls just
            // below -1.
            bias[i] = static_cast<float>(static_cast<std::int8_t>(i) * double(OneOver127));
            weight[i] = static_cast<float>((255 - i) * double(OneOver255));
        }
        for (int sum = 0; sum <= 3 * 255; ++sum) {
            brightness[sum] = sum * static_cast<double>(OneThird) * OneOver255;
        }
    }

    // Each channel must lie in 0..255, or the sum runs past the table's 766 entries.
    double Brightness(const int rgb[3]) const { return brightness[rgb[0] + rgb[1] + rgb[2]]; }

    double contrast[256];
    float bias[256];
    float weight[256];
    double brightness[3 * 255 + 1];
};

inline void TakeBackground(const PencilFilterInstance &f, int p[3]) {
    for (int i = 0; i < 3; ++i) p[i] = f.backgroundColor[i] & 0xFF;
}

// The output colour of a pixel with record r, starting from the rendered colour p.
inline void ComposePixel(const PencilFilterInstance &f, const PencilTables &tables,
                         const PencilScratchRecord &r, int p[3]) {
    // Strength 0 leaves before the ambient step, so such a pixel gets no ambient colour whatever
    // its other bytes hold.
    if (r.variation == 0) {
        if (f.solidBackground) TakeBackground(f, p);
        return;
    }
    const bool alternate = (r.lineFlags & PencilAlternateContrast) != 0;
    const double k = tables.contrast[r.imageContrast];
    const float beta = tables.bias[static_cast<std::uint8_t>(r.brightnessBias)];
    const float w = tables.weight[r.variation];
    const float d = 1.0f - w;

    const double l = tables.Brightness(p);
    // Share of the highlight ambient; the lowlight ambient gets the rest, 1 - a.
    const double a = Clamped01(alternate ? k * (l + beta - 0.5) + 0.5 : l + beta);
    int lowAmbient[3], highAmbient[3];
    for (int i = 0; i < 3; ++i) {
        lowAmbient[i] = static_cast<int>(r.lowlightAmbientColor[i] * (1.0 - a));
        highAmbient[i] = static_cast<int>(r.highlightAmbientColor[i] * a);
    }
    // The pixel is dimmed by the brightness of the highlight ambient before that is added. With
    // 200, low 100 and high 51 in each channel: capped to 255, truncated to 203, then 254.
    const double h = tables.Brightness(highAmbient);
    for (int i = 0; i < 3; ++i) {
        p[i] = std::min(255, p[i] + lowAmbient[i]);
        p[i] = static_cast<int>(p[i] * (1.0 - h));
        p[i] = std::min(255, p[i] + highAmbient[i]);
    }

    // Taken after the ambient colours but before the solid background replaces p, so the lines
    // follow the rendered shading.
    const float m = static_cast<float>(tables.Brightness(p));
    double t, lineScale;
    float q;
    // t is the share of surface colour kept, q the cover of the highlight line. Alternate contrast
    // shapes the brightness alone and adds w afterwards; otherwise contrast also steepens the line
    // strength.
    if (alternate) {
        const float mAlt = static_cast<float>(Clamped01(k * (double(m) + beta - 0.5) + 0.5));
        t = static_cast<double>(mAlt) + w;
        q = static_cast<float>(double(d) * mAlt);
        lineScale = mAlt;
    } else {
        t = k * (double(w) + m + beta - 0.5) + 0.5;
        q = static_cast<float>(k * (double(d) * (double(m) + beta) - 0.5) + 0.5);
        lineScale = m;
    }

    int lowLine[3];
    for (int i = 0; i < 3; ++i) {
        lowLine[i] = (r.lineFlags & PencilBrightColoredLines)
                         ? r.lowlightLineColor[i]
                         : static_cast<int>(r.lowlightLineColor[i] * lineScale);
    }
    // High contrast or bias can push both far outside 0..1, and the blends below would then leave
    // the byte range.
    t = Clamped01(t);
    q = static_cast<float>(Clamped01(q));

    if (f.solidBackground) TakeBackground(f, p);

    const float oneMinusT = static_cast<float>(1.0 - t);
    for (int i = 0; i < 3; ++i) {
        // The colour is scaled by t twice, with truncation between: at t = 0.5, 200 becomes 100,
        // then 50 plus half the line colour.
        p[i] = static_cast<int>(p[i] * t);
        p[i] = static_cast<int>(lowLine[i] * double(oneMinusT) + p[i] * t);
    }

    if (r.lineFlags & PencilLinesInHighlights) {
        for (int i = 0; i < 3; ++i) {
            p[i] = static_cast<int>(r.highlightLineColor[i] * double(q) + p[i] * (1.0 - q));
        }
    }
}

}  // namespace reference
