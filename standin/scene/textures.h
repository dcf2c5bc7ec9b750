// Surface textures as the host's renderer has them: a procedural pattern or an image laid on
// one channel of a surface, evaluated in object space before the surface's shaders run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "standin/base/vector_math.h"
#include "standin/frames/frames.h"

// The sample channels a texture can drive.
enum class TextureChannel { Color, Luminosity, Diffuse, Specular, Mirror, Transparency };

enum class TextureKind {
    Noise,    // fractal gradient noise
    Stripes,  // bands across an axis
    Grid,     // lines across the two other axes
    Image,    // an image projected along an axis
};

struct Texture {
    TextureChannel channel = TextureChannel::Color;
    TextureKind kind = TextureKind::Noise;
    Vec3 value{1, 1, 1};     // the texture's colour; its first component for other channels
    Vec3 center{0, 0, 0};    // object space
    Vec3 size{1, 1, 1};      // one period (noise: one lattice cell; image: the whole picture)
    int axis = 0;            // 0 x, 1 y, 2 z: across stripes, along a grid's lines, projection
    double amount = 1.0;     // how much of the texture is laid over the base value, 0 ... 1
    double contrast = 0.0;   // noise: 0 leaves it as it is; larger values sharpen it
    int octaves = 4;         // noise
    double lineWidth = 0.1;  // grid: the lines' share of a cell
    std::string imageFile;
    std::shared_ptr<const Frame> image;  // loaded from imageFile
};

// How much of a pattern covers an object-space point, 0 ... 1 (images: their luminance).
double TextureCoverage(const Texture &texture, const Vec3 &point);

// The image's colour at an object-space point (0 ... 1 channels); white without an image.
Vec3 TextureImageColor(const Texture &texture, const Vec3 &point);

// Fractal gradient noise: `octaves` layers of gradient noise, each of twice the frequency and
// half the weight of the one before, in -1 ... 1. It is 0 at every integer lattice point.
double FractalNoise(const Vec3 &point, int octaves);

// The channels of a sample that textures can change.
struct TexturedChannels {
    Vec3 color;
    double luminosity, diffuse, specular, mirror, transparency;
};

// Lays every texture, in order, over the channels at an object-space point.
void ApplyTextures(const std::vector<Texture> &textures, const Vec3 &point,
                   TexturedChannels &channels);
