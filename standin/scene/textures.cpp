#include "standin/scene/textures.h"

#include <algorithm>
#include <cmath>

namespace {

// A pseudo-random gradient for a lattice point: a unit vector among the twelve cube-edge
// directions, picked by a hash of the point.
Vec3 Gradient(std::int64_t x, std::int64_t y, std::int64_t z) {
    std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= static_cast<std::uint64_t>(z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    static const Vec3 directions[12] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0},
                                        {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1},
                                        {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}};
    return directions[h % 12];
}

// Quintic fade: 0 at 0, 1 at 1, flat at both ends.
double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// Gradient noise of one octave, about -1 ... 1; 0 at every lattice point.
double GradientNoise(const Vec3 &p) {
    const double cell[3] = {std::floor(p[0]), std::floor(p[1]), std::floor(p[2])};
    const double f[3] = {p[0] - cell[0], p[1] - cell[1], p[2] - cell[2]};
    const auto ix = static_cast<std::int64_t>(cell[0]);
    const auto iy = static_cast<std::int64_t>(cell[1]);
    const auto iz = static_cast<std::int64_t>(cell[2]);
    double corner[8];
    for (int c = 0; c < 8; ++c) {
        const int dx = c & 1, dy = (c >> 1) & 1, dz = (c >> 2) & 1;
        const Vec3 g = Gradient(ix + dx, iy + dy, iz + dz);
        corner[c] = g[0] * (f[0] - dx) + g[1] * (f[1] - dy) + g[2] * (f[2] - dz);
    }
    const double u = Fade(f[0]), v = Fade(f[1]), w = Fade(f[2]);
    const double x00 = Lerp(corner[0], corner[1], u), x10 = Lerp(corner[2], corner[3], u);
    const double x01 = Lerp(corner[4], corner[5], u), x11 = Lerp(corner[6], corner[7], u);
    return Lerp(Lerp(x00, x10, v), Lerp(x01, x11, v), w);
}

// The point in the texture's own units: cells (or periods) from its centre.
Vec3 Local(const Texture &t, const Vec3 &point) {
    Vec3 local;
    for (int i = 0; i < 3; ++i) {
        local[i] = t.size[i] != 0 ? (point[i] - t.center[i]) / t.size[i] : 0.0;
    }
    return local;
}

double Fraction(double v) { return v - std::floor(v); }

double NoiseCoverage(const Texture &t, const Vec3 &local) {
    const double n = std::clamp(FractalNoise(local, t.octaves), -1.0, 1.0);
    return std::clamp(n * (1.0 + t.contrast) * 0.5 + 0.5, 0.0, 1.0);
}

// The image pixel under a point projected along the axis: the picture spans one size of the
// two other axes around the centre, first axis to the right, second up, repeated beyond.
const std::uint8_t *ImagePixel(const Texture &t, const Vec3 &local) {
    if (!t.image || t.image->width <= 0 || t.image->height <= 0) return nullptr;
    const int across = (t.axis + 1) % 3, up = (t.axis + 2) % 3;
    const double u = Fraction(local[across] + 0.5), v = Fraction(0.5 - local[up]);
    const auto x = std::min(static_cast<std::int32_t>(u * t.image->width), t.image->width - 1);
    const auto y = std::min(static_cast<std::int32_t>(v * t.image->height), t.image->height - 1);
    return t.image->At(x, y);
}

// The scalar channel a texture drives; null for the colour.
double *ScalarChannel(TexturedChannels &c, TextureChannel channel) {
    switch (channel) {
        case TextureChannel::Luminosity: return &c.luminosity;
        case TextureChannel::Diffuse: return &c.diffuse;
        case TextureChannel::Specular: return &c.specular;
        case TextureChannel::Mirror: return &c.mirror;
        case TextureChannel::Transparency: return &c.transparency;
        case TextureChannel::Color: break;
    }
    return nullptr;
}

}  // namespace

double FractalNoise(const Vec3 &point, int octaves) {
    double sum = 0.0, weight = 1.0, frequency = 1.0, total = 0.0;
    for (int o = 0; o < std::clamp(octaves, 1, 16); ++o) {
        sum += weight *
               GradientNoise({point[0] * frequency, point[1] * frequency, point[2] * frequency});
        total += weight;
        weight *= 0.5;
        frequency *= 2.0;
    }
    return sum / total;
}

double TextureCoverage(const Texture &t, const Vec3 &point) {
    const Vec3 local = Local(t, point);
    switch (t.kind) {
        case TextureKind::Noise: return NoiseCoverage(t, local);
        case TextureKind::Stripes: return Fraction(local[t.axis]) < 0.5 ? 1.0 : 0.0;
        case TextureKind::Grid: {
            // Lines along the axis: near a cell boundary across either other axis.
            const double half = std::clamp(t.lineWidth, 0.0, 1.0) * 0.5;
            for (int i : {(t.axis + 1) % 3, (t.axis + 2) % 3}) {
                const double f = Fraction(local[i]);
                if (f < half || f >= 1.0 - half) return 1.0;
            }
            return 0.0;
        }
        case TextureKind::Image: {
            const std::uint8_t *p = ImagePixel(t, local);
            if (!p) return 1.0;
            return (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) / 255.0;
        }
    }
    return 0.0;
}

Vec3 TextureImageColor(const Texture &t, const Vec3 &point) {
    const std::uint8_t *p = ImagePixel(t, Local(t, point));
    if (!p) return {1, 1, 1};
    return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
}

void ApplyTextures(const std::vector<Texture> &textures, const Vec3 &point,
                   TexturedChannels &channels) {
    for (const Texture &t : textures) {
        // A pattern lays the texture's value where it covers the point; an image lays its own
        // colour (on a scalar channel: its luminance times the value) everywhere.
        const bool picture = t.kind == TextureKind::Image;
        const double amount = std::clamp(t.amount, 0.0, 1.0);
        const double weight = picture ? amount : amount * TextureCoverage(t, point);
        if (double *field = ScalarChannel(channels, t.channel)) {
            const double over = picture ? TextureCoverage(t, point) * t.value[0] : t.value[0];
            *field = *field * (1.0 - weight) + over * weight;
            continue;
        }
        const Vec3 over = picture ? TextureImageColor(t, point) : t.value;
        for (int i = 0; i < 3; ++i) {
            channels.color[i] = channels.color[i] * (1.0 - weight) + over[i] * weight;
        }
    }
}
