#include "standin/render/renderer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/test_host.h"

namespace {
class Render : public HostTest {
protected:
    Frame RenderScene(const std::string &json, std::int32_t frame = 0) {
        UseScene(json);
        Renderer renderer(module, *host);
        return renderer.RenderFrame(frame);
    }
};
}  // namespace

TEST_F(Render, DiffusePlaneUnderADistantLight) {
    // A white plane facing +Y, seen from straight above; the light travels along
    // (0, -sin 60, cos 60), so the plane receives cos 30 of it.
    const Frame frame = RenderScene(R"({
        "scene": {"width": 8, "height": 8},
        "cameras": [{"name": "Camera", "position": [0, 5, 0], "rotation": [0, 90, 0]}],
        "lights": [{"name": "Sun", "type": "distant", "rotation": [0, 60, 0]}],
        "objects": [{"name": "Floor", "mesh": {"primitive": "plane", "size": 100},
                     "surfaces": [{"name": "Default", "color": [1, 1, 1], "diffuse": 1}]}]})");
    const int expected = static_cast<int>(std::cos(30 * 3.141592653589793 / 180) * 255 + 0.5);
    EXPECT_EQ(expected, 221);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(frame.At(4, 4)[c], expected);
    EXPECT_EQ(frame.At(4, 4)[3], 255);
}

TEST_F(Render, ShadowsAndBackground) {
    // Seen from straight above (image top = +Z, 3.125 units from the centre to the top edge at
    // the floor), a box 3 units up casts its shadow along the light's travel
    // (0, -sin 60, cos 60): 3 / tan 60 = 1.73 units towards +Z, image row 8 - 1.73 / 3.125 * 8.
    const Frame frame = RenderScene(R"({
        "scene": {"width": 16, "height": 16, "background": [0, 0, 1]},
        "cameras": [{"name": "Camera", "position": [0, 10, 0], "rotation": [0, 90, 0]}],
        "lights": [{"name": "Sun", "type": "distant", "rotation": [0, 60, 0]}],
        "objects": [
          {"name": "Floor", "mesh": {"primitive": "plane", "size": 4},
           "surfaces": [{"name": "Default", "color": [1, 1, 1]}]},
          {"name": "Blocker", "position": [0, 3, 0], "mesh": {"primitive": "box", "size": 0.5},
           "surfaces": [{"name": "Default", "color": [1, 0, 0]}]}]})");
    const std::uint8_t *top = frame.At(8, 8);  // the box's top: red, lit at cos 30
    EXPECT_EQ(top[0], 221);
    EXPECT_EQ(top[1], 0);
    EXPECT_EQ(frame.At(8, 3)[1], 0);              // the shadow on the floor
    EXPECT_EQ(frame.At(8, 12)[1], 221);           // lit floor
    const std::uint8_t *corner = frame.At(0, 0);  // beyond the floor: the background
    EXPECT_EQ(corner[0], 0);
    EXPECT_EQ(corner[2], 255);
}

namespace {
bool IsColor(const Frame &frame, int x, int y, int r, int g, int b) {
    const std::uint8_t *p = frame.At(x, y);
    return p[0] == r && p[1] == g && p[2] == b;
}
}  // namespace

TEST_F(Render, OrthographicViewShowsWhatIsBehindInParallel) {
    // The camera at the origin looks along +Z (zoom 3.2) through a disc at z = 5 onto a
    // self-lit red box of size 1 at z = 10. Through the disc the box keeps its size: pixel
    // column c meets the disc at x = 5 (c + 0.5 - 50) / 50 / 3.2, so columns 62 (x = 0.39)
    // show the box and 70 (x = 0.64) the blue background; seen directly, the box would end at
    // x = 0.25 on the disc's plane.
    const Frame frame = RenderScene(R"({
        "scene": {"width": 100, "height": 100, "background": [0, 0, 1]},
        "objects": [
          {"name": "Window", "position": [0, 0, 5], "mesh": {"primitive": "disc", "size": 40},
           "surfaces": [{"name": "Default", "shaders": [{"server": "Glimmerkit_RoderOr"}]}]},
          {"name": "Target", "position": [0, 0, 10], "mesh": {"primitive": "box", "size": 1},
           "surfaces": [{"name": "Default", "color": [1, 0, 0], "luminosity": 1, "diffuse": 0}]}]})");
    EXPECT_TRUE(IsColor(frame, 62, 50, 255, 0, 0));
    EXPECT_TRUE(IsColor(frame, 50, 37, 255, 0, 0));
    EXPECT_TRUE(IsColor(frame, 70, 50, 0, 0, 255));
    EXPECT_TRUE(IsColor(frame, 50, 30, 0, 0, 255));
}

TEST_F(Render, PanoramaLaysTheWorldOutAroundTheCamera) {
    // 720 x 360: column 540 of the middle row looks along +X, column 0 along -Z, 180 along -X.
    const Frame frame = RenderScene(R"({
        "scene": {"width": 720, "height": 360, "background": [0, 0, 1]},
        "objects": [
          {"name": "Screen", "position": [0, 0, 1], "mesh": {"primitive": "disc", "size": 400},
           "surfaces": [{"name": "Default", "shaders": [{"server": "Glimmerkit_QTVRPanorama"}]}]},
          {"name": "East", "position": [10, 0, 0], "mesh": {"primitive": "box", "size": 2},
           "surfaces": [{"name": "Default", "color": [1, 0, 0], "luminosity": 1, "diffuse": 0}]},
          {"name": "North", "position": [0, 0, -10], "mesh": {"primitive": "box", "size": 2},
           "surfaces": [{"name": "Default", "color": [0, 1, 0], "luminosity": 1, "diffuse": 0}]}]})");
    EXPECT_TRUE(IsColor(frame, 540, 180, 255, 0, 0));
    EXPECT_TRUE(IsColor(frame, 0, 180, 0, 255, 0));
    EXPECT_TRUE(IsColor(frame, 180, 180, 0, 0, 255));
    EXPECT_TRUE(IsColor(frame, 540, 40, 0, 0, 255));  // well above the horizon
}

TEST_F(Render, FrontViewFramesTheControlObjectByItsScale) {
    // The control object at (0, 0, -5) scaled (4, 4, 1): the 200 x 200 image spans x -4 ... 4
    // and y 4 ... -4. A box of size 1 at x = 3 covers u 0.625 ... 0.875, columns 162 ... 187.
    const Frame frame = RenderScene(R"({
        "scene": {"width": 200, "height": 200, "background": [0, 0, 1]},
        "cameras": [{"name": "Camera", "position": [0, 0, -30]}],
        "objects": [
          {"name": "Frame", "position": [0, 0, -5], "scale": [4, 4, 1]},
          {"name": "Screen", "position": [0, 0, -29], "mesh": {"primitive": "disc", "size": 400},
           "surfaces": [{"name": "Default", "shaders": [{"server": "Glimmerkit_FTSView",
                                                         "records": ["Frame\n0"]}]}]},
          {"name": "Target", "position": [3, 0, 0], "mesh": {"primitive": "box", "size": 1},
           "surfaces": [{"name": "Default", "color": [1, 0, 0], "luminosity": 1, "diffuse": 0}]}]})");
    EXPECT_TRUE(IsColor(frame, 175, 100, 255, 0, 0));
    EXPECT_TRUE(IsColor(frame, 175, 90, 255, 0, 0));   // v = 0.1: y = 0.4, inside
    EXPECT_TRUE(IsColor(frame, 150, 100, 0, 0, 255));  // u = 0.5: x = 2, beside the box
    EXPECT_TRUE(IsColor(frame, 175, 80, 0, 0, 255));   // v = 0.2: y = 0.8, above it
}

TEST_F(Render, SmoothSphereHasACleanTerminator) {
    // A smoothly shaded sphere of 48 x 24 segments (radius 1, at the origin) seen from (0, 0, -5)
    // along +Z, lit by a distant light at heading 97 and pitch 11 (off the mesh's symmetry), so
    // that the terminator runs across the facets. Wherever the true sphere faces the light
    // (N . L > 0.05) and faces the camera well inside the outline, the pixel is lit: no facet
    // shadows its neighbour.
    const double rad = 3.141592653589793 / 180;
    const double toLight[3] = {-std::sin(97 * rad) * std::cos(11 * rad), std::sin(11 * rad),
                               -std::cos(97 * rad) * std::cos(11 * rad)};
    const int size = 384;
    const Frame frame = RenderScene(R"({
        "scene": {"width": 384, "height": 384},
        "cameras": [{"name": "Camera", "position": [0, 0, -5], "zoom": 2}],
        "lights": [{"name": "Sun", "type": "distant", "rotation": [97, 11, 0]}],
        "objects": [{"name": "Ball", "mesh": {"primitive": "sphere", "size": 2},
                     "surfaces": [{"name": "Default", "color": [1, 1, 1], "diffuse": 1,
                                   "luminosity": 0, "specular": 0}]}]})");
    int checked = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The camera ray through the pixel's centre, and where it meets the true sphere.
            const double half = size / 2.0;
            double d[3] = {(x + 0.5 - half) / half, (half - y - 0.5) / half, 2.0};
            const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (double &c : d) c /= length;
            const double b = -5.0 * d[2], disc = b * b - (25.0 - 1.0);
            if (disc <= 0) continue;
            const double t = -b - std::sqrt(disc);
            const double n[3] = {t * d[0], t * d[1], -5.0 + t * d[2]};
            const double facingLight = n[0] * toLight[0] + n[1] * toLight[1] + n[2] * toLight[2];
            const double facingCamera = -(n[0] * d[0] + n[1] * d[1] + n[2] * d[2]);
            if (facingLight <= 0.05 || facingCamera < 0.3) continue;
            ++checked;
            EXPECT_GT(frame.At(x, y)[0], 0)
                << "shadowed at " << x << "," << y << " N.L " << facingLight;
        }
    }
    EXPECT_GT(checked, 400);
}

TEST_F(Render, TexturesColourTheSampleBeforeShading) {
    // A self-lit blue floor seen from straight above (image right = +X, 1.5625 units from the
    // centre to the edge), red stripes across X with a period of 2: columns whose X lies in
    // [0, 1) are red. Column 10 sees X = 0.49, column 5 sees X = -0.49.
    const Frame frame = RenderScene(R"({
        "scene": {"width": 16, "height": 16},
        "cameras": [{"name": "Camera", "position": [0, 5, 0], "rotation": [0, 90, 0]}],
        "objects": [{"name": "Floor", "mesh": {"primitive": "plane", "size": 100},
                     "surfaces": [{"name": "Default", "color": [0, 0, 1], "luminosity": 1,
                                   "diffuse": 0, "textures": [{"channel": "color",
                                   "type": "stripes", "size": [2, 1, 1], "color": [1, 0, 0]}]}]}]})");
    EXPECT_EQ(frame.At(10, 8)[0], 255);
    EXPECT_EQ(frame.At(10, 8)[2], 0);
    EXPECT_EQ(frame.At(5, 8)[0], 0);
    EXPECT_EQ(frame.At(5, 8)[2], 255);
}

TEST_F(Render, AlphaIsCoverageOnceASurfaceLetsSomethingThrough) {
    // The orthographic window with alpha in front of the box of the test above: through the
    // window the box covers column 62 (alpha 255); at column 70 the window's own ray misses,
    // the window turns fully transparent and nothing behind it covers the pixel (alpha 0).
    const std::string scene = R"({
        "scene": {"width": 100, "height": 100, "background": [0, 0, 1]},
        "objects": [
          {"name": "Window", "position": [0, 0, 5], "mesh": {"primitive": "disc", "size": 40},
           "surfaces": [{"name": "Default", "shaders": [{"server": "SHADER"}]}]},
          {"name": "Target", "position": [0, 0, 10], "mesh": {"primitive": "box", "size": 1},
           "surfaces": [{"name": "Default", "color": [1, 0, 0], "luminosity": 1, "diffuse": 0}]}]})";
    const auto with = [&](const std::string &shader) {
        std::string json = scene;
        json.replace(json.find("SHADER"), 6, shader);
        return RenderScene(json);
    };
    const Frame alpha = with("Glimmerkit_RoderOr_Alpha");
    EXPECT_EQ(alpha.At(62, 50)[3], 255);
    EXPECT_EQ(alpha.At(70, 50)[3], 0);
    EXPECT_EQ(alpha.At(50, 30)[3], 0);
    // Without a surface that lets anything through, the picture is opaque, background too.
    const Frame opaque = with("Glimmerkit_RoderOr");
    EXPECT_EQ(opaque.At(70, 50)[3], 255);
    EXPECT_EQ(opaque.At(0, 0)[3], 255);
}

// A value becomes its rounded byte (v × 255 + 0.5, cut); what lies outside 0 ... 1 is clamped,
// and what is not a number is 0, never a conversion that the language leaves undefined.
TEST(PixelBytes, RoundClampAndNeverConvertWhatIsNoNumber) {
    const struct {
        double value;
        int byte;
    } cases[] = {{0.0, 0},  {0.5, 128},   {1.0, 255}, {0.2, 51},  // 51 + 0.5, cut
                 {-0.5, 0}, {1e300, 255}, {NAN, 0},   {-NAN, 0}, {INFINITY, 255}, {-INFINITY, 0}};
    for (const auto &c : cases) EXPECT_EQ(PixelByte(c.value), c.byte) << c.value;
}

// A camera beyond what rays reach, on its own or through its parent, is an error naming where
// it is, rather than a ray that stops Embree.
TEST_F(Render, FarOutCamerasAreRefusedNamingWhereTheyAre) {
    const struct {
        const char *scene;
        const char *message;
    } cases[] = {
        {R"({"cameras": [{"name": "Cam", "position": [2e18, 0, 0]}]})",
         "camera \"Cam\" is at [2e+18, 0, 0] at frame 0"},
        {R"({"objects": [{"name": "Rig", "position": [0, -3e18, 0]}],
             "cameras": [{"name": "Cam", "parent": "Rig", "position": [0, 1, 0]}]})",
         "camera \"Cam\" is at [0, -3e+18, 0] at frame 0"},
    };
    for (const auto &c : cases) {
        UseScene(c.scene);
        try {
            Renderer(module, *host).RenderFrame(0);
            ADD_FAILURE() << "rendered " << c.scene;
        } catch (const SceneError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}
