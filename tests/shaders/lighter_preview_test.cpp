#include "shaders/lighter_preview.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/test_host.h"

namespace {

constexpr char Server[] = "Glimmerkit_Lighter";

struct Rgb {
    std::int32_t r, g, b;
};

class LighterPreviewSwatch : public HostTest {
protected:
    Handler shader = HandlerOf("ShaderHandler", Server);
    Instance instance = shader.Create();
    OwnedInstance owned{shader, instance};

    // Opens the panel with the script and clicks the preview so that it shows the last values.
    void Draw(std::vector<PanelAction> script = {}) {
        script.push_back(Press("Preview:"));
        script.push_back(Cancel());
        ASSERT_EQ(RunInterface("ShaderInterface", Server, instance, script), StatusOk);
    }

    // The swatch pixel (i, j), or -1 components where nothing was drawn.
    Rgb Pixel(std::int32_t i, std::int32_t j) const {
        const PanelState &panel = *host->panels().LastOpened();
        const ControlState &area = *const_cast<PanelState &>(panel).Find("Preview:");
        const std::int32_t x = area.x + area.LabelWidth() + i, y = area.y + j;
        const std::int32_t rgb = panel.pixels.at(static_cast<std::size_t>(y) * panel.width + x);
        if (rgb < 0) return {-1, -1, -1};
        return {(rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255};
    }
};

void ExpectPixel(const Rgb &actual, const Rgb &expected, const std::string &what) {
    EXPECT_EQ(actual.r, expected.r) << what;
    EXPECT_EQ(actual.g, expected.g) << what;
    EXPECT_EQ(actual.b, expected.b) << what;
}

}  // namespace

TEST_F(LighterPreviewSwatch, DefaultBallIsLitFromTheUpperLeftOnBlack) {
    Draw();
    // Centre: N = (0, 0, -1), c = 0.577350269; H = (L + V) / 2, ch = -|H.z| / |H|, s = ch^64.
    const double l = 0.577350269;
    const double hz = (l + 1.0) * 0.5, hxy = l * 0.5;
    const double ch = -hz / std::sqrt(2 * hxy * hxy + hz * hz);
    const double centre = l + std::pow(static_cast<double>(static_cast<float>(ch)), 64.0);
    const std::int32_t v = static_cast<std::int32_t>(centre * 255.0);
    ExpectPixel(Pixel(24, 24), {v, v, v}, "centre");

    // Upper left brighter than the centre, lower right unlit, corners outside black.
    EXPECT_GT(Pixel(14, 14).r, v);
    ExpectPixel(Pixel(34, 34), {0, 0, 0}, "lower right");
    ExpectPixel(Pixel(0, 0), {0, 0, 0}, "corner");
    ExpectPixel(Pixel(49, 49), {0, 0, 0}, "corner");
    for (std::int32_t j = 0; j < 50; ++j) {
        for (std::int32_t i = 0; i < 50; ++i) EXPECT_GE(Pixel(i, j).r, 0) << i << "," << j;
    }
}

TEST_F(LighterPreviewSwatch, CheckersAndTheRimOfTheBall) {
    Draw({Set("Checkers", "1")});
    ExpectPixel(Pixel(0, 0), {200, 200, 200}, "top-left square");
    ExpectPixel(Pixel(4, 4), {200, 200, 200}, "top-left square");
    ExpectPixel(Pixel(5, 0), {100, 100, 100}, "next square");
    ExpectPixel(Pixel(5, 5), {200, 200, 200}, "diagonal square");
    // r^2 = 529 belongs to the ball (unlit on the right rim), r^2 = 530 to the board.
    ExpectPixel(Pixel(47, 24), {0, 0, 0}, "dx 23, dy 0");
    ExpectPixel(Pixel(47, 23), {100, 100, 100}, "dx 23, dy 1");
    ExpectPixel(Pixel(24, 47), {0, 0, 0}, "dx 0, dy -23: N = (0, -1, 0), unlit");
    EXPECT_GT(Pixel(1, 24).r, 100);  // dx -23: N = (-1, 0, 0), lit
    EXPECT_GT(Pixel(24, 1).r, 100);  // dy 23: N = (0, 1, 0), lit
}

TEST_F(LighterPreviewSwatch, SwatchFollowsTheControlsWhenClicked) {
    // Contrast -100 % on the default row and no highlight: a flat 0.5 x colour x diffuse.
    Draw({Set("Contrast:[3]", "-100"), Set("Preview Specular:", "0"),
          Set("Preview Color:", "255,255,102")});
    const std::int32_t flat = static_cast<std::int32_t>(0.5 * 255.0);
    const std::int32_t blue = static_cast<std::int32_t>(0.5 * (102 * 0.00392156862745098) * 255.0);
    for (const auto &p : {std::pair{24, 24}, std::pair{34, 34}, std::pair{10, 30}}) {
        ExpectPixel(Pixel(p.first, p.second), {flat, flat, blue}, "flat");
    }

    // Custom red ambient at 100 %: at least (1.0 x diffuse, 0, 0), drawn as 255.
    Draw({Set("Use Custom Ambient Color", "1"), Set("Custom Ambient Color:", "255,0,0"),
          Set("Ambient intensity:", "100")});
    ExpectPixel(Pixel(34, 34), {255, 0, 0}, "unlit side");
    ExpectPixel(Pixel(14, 14), {255, Pixel(14, 14).g, Pixel(14, 14).g}, "lit side");
    EXPECT_GT(Pixel(14, 14).g, 0);
}

TEST_F(LighterPreviewSwatch, HostAmbientOrBlackWithoutTheLightService) {
    UseScene(R"({"scene": {"ambient": [0.2, 0.2, 0.2]}})");
    Draw({Set("Preview Diffuse:", "50")});
    const std::int32_t ambient = static_cast<std::int32_t>(0.2 * 0.5 * 1.0 * 255.0);
    ExpectPixel(Pixel(34, 34), {ambient, ambient, ambient}, "host ambient");
    host->Withdraw(ServiceLightInfo);
    Draw();
    ExpectPixel(Pixel(34, 34), {0, 0, 0}, "without the light service");
}
