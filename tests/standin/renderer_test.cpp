#include "standin/renderer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "test_host.h"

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
    EXPECT_EQ(frame.At(8, 3)[1], 0);     // the shadow on the floor
    EXPECT_EQ(frame.At(8, 12)[1], 221);  // lit floor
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
