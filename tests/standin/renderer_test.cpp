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
