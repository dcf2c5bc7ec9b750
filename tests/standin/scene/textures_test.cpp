#include "standin/scene/textures.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
Texture Pattern(TextureKind kind, int axis, Vec3 size) {
    Texture t;
    t.kind = kind;
    t.axis = axis;
    t.size = size;
    return t;
}
}  // namespace

TEST(Textures, NoiseIsHalfCoveredAtEveryLatticePoint) {
    // Gradient noise is 0 at integer lattice points, and so is every finer octave (2, 4, 8 ...
    // times the frequency): half coverage there whatever the contrast.
    Texture noise = Pattern(TextureKind::Noise, 0, {0.5, 2, 1});
    noise.center = {1, 1, 1};
    for (const double contrast : {0.0, 3.0}) {
        noise.contrast = contrast;
        for (const Vec3 &p : {Vec3{1, 1, 1}, Vec3{1.5, -3, 4}, Vec3{-2, 5, -7}}) {
            EXPECT_EQ(TextureCoverage(noise, p), 0.5) << p[0] << " " << contrast;
        }
    }
    // Between the lattice points it varies, always within 0 ... 1.
    bool varies = false;
    for (int i = 0; i < 200; ++i) {
        const double c = TextureCoverage(noise, {0.013 * i, 0.37 + 0.021 * i, 0.005 * i});
        EXPECT_GE(c, 0.0);
        EXPECT_LE(c, 1.0);
        varies = varies || c < 0.4 || c > 0.6;
    }
    EXPECT_TRUE(varies);
}

TEST(Textures, StripesAndGridAtKnownPoints) {
    // Stripes across x with a period of 2: covered for x in [0, 1), bare in [1, 2), repeated.
    const Texture stripes = Pattern(TextureKind::Stripes, 0, {2, 1, 1});
    // A grid along z of unit cells, lines a tenth of a cell wide around every boundary.
    const Texture grid = Pattern(TextureKind::Grid, 2, {1, 1, 1});
    const struct {
        const Texture &texture;
        Vec3 point;
        double coverage;
    } cases[] = {
        {stripes, {0.5, 9, 9}, 1},  {stripes, {1.5, 0, 0}, 0}, {stripes, {-0.5, 0, 0}, 0},
        {stripes, {-1.5, 0, 0}, 1}, {stripes, {4.0, 0, 0}, 1}, {grid, {0.02, 0.5, 7}, 1},
        {grid, {0.5, 0.97, -3}, 1}, {grid, {0.5, 0.5, 0}, 0},  {grid, {3.5, -2.5, 1}, 0},
        {grid, {-1.04, 0.3, 0}, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TextureCoverage(c.texture, c.point), c.coverage)
            << c.point[0] << " " << c.point[1] << " " << c.point[2];
    }
}

TEST(Textures, ImageProjectedAlongAnAxis) {
    // A 2 x 2 picture (red, green over blue, white) spanning x and y from -1 to 1, seen along z.
    auto image = std::make_shared<Frame>(2, 2);
    const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int i = 0; i < 4; ++i) {
        std::copy(colours[i], colours[i] + 3, image->At(i % 2, i / 2));
    }
    Texture t = Pattern(TextureKind::Image, 2, {2, 2, 2});
    t.image = image;
    EXPECT_EQ(TextureImageColor(t, {-0.5, 0.5, 9}), (Vec3{1, 0, 0}));
    EXPECT_EQ(TextureImageColor(t, {0.5, 0.5, 0}), (Vec3{0, 1, 0}));
    EXPECT_EQ(TextureImageColor(t, {-0.5, -0.5, 0}), (Vec3{0, 0, 1}));
    EXPECT_EQ(TextureImageColor(t, {0.5, -0.5, 0}), (Vec3{1, 1, 1}));
    EXPECT_EQ(TextureImageColor(t, {2.5, -0.5, 0}), (Vec3{1, 1, 1}));  // repeated beyond
    EXPECT_DOUBLE_EQ(TextureCoverage(t, {0.5, 0.5, 0}), 0.7152);       // green's luminance
}

TEST(Textures, BlendOverTheBaseValue) {
    // Half of a white stripe laid over diffuse 0.2: 0.2 x 0.5 + 1 x 0.5 where it covers.
    Texture stripes = Pattern(TextureKind::Stripes, 0, {2, 1, 1});
    stripes.channel = TextureChannel::Diffuse;
    stripes.amount = 0.5;
    Texture red = Pattern(TextureKind::Stripes, 0, {2, 1, 1});
    red.value = {1, 0, 0};
    TexturedChannels covered{{0, 0, 1}, 0, 0.2, 0, 0, 0};
    ApplyTextures({stripes, red}, {0.5, 0, 0}, covered);
    EXPECT_DOUBLE_EQ(covered.diffuse, 0.6);
    EXPECT_EQ(covered.color, (Vec3{1, 0, 0}));
    TexturedChannels bare{{0, 0, 1}, 0, 0.2, 0, 0, 0};
    ApplyTextures({stripes, red}, {1.5, 0, 0}, bare);
    EXPECT_EQ(bare.diffuse, 0.2);
    EXPECT_EQ(bare.color, (Vec3{0, 0, 1}));
}
