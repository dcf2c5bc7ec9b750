/*
 * Checks a shader that turns each pixel of the image into a viewing direction around the camera
 * and takes its colour from a ray cast that way. Samples carry the host's ray-trace function, and
 * a recorder installed in the host notes the rays and answers a fixed colour. Init takes in the
 * image size and NewTime the camera position, so both must run before Evaluate for a ray to start
 * and point correctly.
 */
#include "shaders/qtvr_panorama.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ray_recorder.h"
#include "support/shade_once.h"
#include "support/test_host.h"

namespace {
class QTVRPanorama : public HostTest {
protected:
    // An image of 720 x 360 makes one pixel half a degree both across and down. At one frame per
    // second the time in seconds equals the key's frame number.
    QTVRPanorama() {
        UseScene(R"({"scene": {"width": 720, "height": 360, "fps": 1},
                     "objects": [{"name": "Dome"}],
                     "cameras": [{"name": "Camera", "rotation": [30, 10, 0],
                                  "keys": [{"frame": 0, "position": [1, 2, 3]},
                                           {"frame": 1, "position": [3, 2, 1]}]}]})");
    }

    ShadingSample Pixel(std::int32_t x, std::int32_t y) const {
        ShadingSample s{};
        s.pixelX = x;
        s.pixelY = y;
        s.object = host->scene.FindByName(ItemKindObject, "Dome")->id;
        // Luminosity and diffuse start away from the 1 and 0 the shader writes, so a sample it
        // skipped is easy to tell.
        s.luminosity = 0.3;
        s.diffuse = 0.7;
        s.rayTrace = HostRayTrace;
        return s;
    }

    // The samples through a fresh instance at `time`.
    std::vector<ShadingSample> Render(std::vector<ShadingSample> samples, double time = 0.0) {
        return ShadedSamples(shader, {}, std::move(samples), time);
    }

    Handler shader = HandlerOf("ShaderHandler", "Glimmerkit_QTVRPanorama");
    // The recorder hands the host a function that points back at this member, so it has to stay in
    // place while rays are cast.
    RayRecorder recorder{*host};
};
}  // namespace

TEST_F(QTVRPanorama, PixelsMapToHeadingAndElevation) {
    // Heading is x / 2 degrees starting from -Z, so x = 180 looks along -X and x = 540, 270
    // degrees, along +X. Elevation is 90 - y / 2 degrees, so row 180 is the horizon and row 0 is
    // straight up.
    const struct {
        std::int32_t x, y;
        std::array<double, 3> direction;
    } cases[] = {
        {0, 180, {0, 0, -1}},  {180, 180, {-1, 0, 0}}, {360, 180, {0, 0, 1}},
        {540, 180, {1, 0, 0}}, {360, 0, {0, 1, 0}},
    };
    std::vector<ShadingSample> samples;
    for (const auto &c : cases) samples.push_back(Pixel(c.x, c.y));
    const std::vector<ShadingSample> shaded = Render(samples);
    // The rays are indexed by sample below, which needs exactly one ray per sample.
    ASSERT_EQ(recorder.rays.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(recorder.rays[i].direction[k], cases[i].direction[k], 1e-12)
                << cases[i].x << "," << cases[i].y << " [" << k << "]";
        }
        // From the camera's position, whatever its rotation.
        EXPECT_EQ(recorder.rays[i].start, (std::array<double, 3>{1, 2, 3}));
        // Full luminosity with no diffuse shows the ray's colour unshaded by the scene's lights;
        // 0.4 is the recorder's second channel.
        EXPECT_EQ(shaded[i].luminosity, 1.0);
        EXPECT_EQ(shaded[i].diffuse, 0.0);
        EXPECT_EQ(shaded[i].color[1], 0.4);
    }
}

TEST_F(QTVRPanorama, LastRowLooksOneStepAboveStraightDown) {
    // Rows count from 0, so row 359 is one step short of the 360 that would point straight down.
    Render({Pixel(0, 359)});
    ASSERT_EQ(recorder.rays.size(), 1u);
    // alpha = 1 x 0.5 + 90 degrees: (0, -sin alpha, cos alpha).
    const double alpha = Radians(90.5);
    EXPECT_NEAR(recorder.rays[0].direction[1], -std::sin(alpha), 1e-15);
    EXPECT_NEAR(recorder.rays[0].direction[2], std::cos(alpha), 1e-15);
}

TEST_F(QTVRPanorama, CameraPositionFollowsNewTime) {
    Render({Pixel(10, 10)}, 0.5);
    ASSERT_EQ(recorder.rays.size(), 1u);
    // Halfway between the keys (1, 2, 3) and (3, 2, 1).
    EXPECT_EQ(recorder.rays[0].start, (std::array<double, 3>{2, 2, 2}));

    // Without a camera the last position stays.
    Instance instance = shader.Create();
    OwnedInstance owned(shader, instance);
    shader.Init(instance);
    // Moves the instance to the second key, so the position it must keep differs from both zero
    // and the first key.
    shader.NewTime(instance, 0, 1.0);
    UseScene(R"({"scene": {"width": 720, "height": 360}, "objects": [{"name": "Dome"}]})");
    shader.NewTime(instance, 0, 0.0);
    ShadingSample sample = Pixel(5, 5);
    shader.Evaluate(instance, sample);
    // The first of the two rays came from the render at the top of the case.
    ASSERT_EQ(recorder.rays.size(), 2u);
    EXPECT_EQ(recorder.rays[1].start, (std::array<double, 3>{3, 2, 1}));
}

TEST_F(QTVRPanorama, SamplesItCannotPlaceStayAsTheyCame) {
    // Comparing whole samples as bytes catches a change to any field, not just to the colour.
    const auto unchanged = [&](const char *what, ShadingSample sample) {
        const ShadingSample after = Render({sample})[0];
        EXPECT_EQ(std::memcmp(&after, &sample, sizeof sample), 0) << what;
    };
    ShadingSample gone = Pixel(1, 1);
    gone.object = 777;
    unchanged("object not listed", gone);
    // A zero width leaves no angle per pixel to compute. It is restored before the height is
    // tested, so each run has a single cause.
    host->scene.settings.width = 0;
    unchanged("image width 0", Pixel(1, 1));
    host->scene.settings.width = 720;
    host->scene.settings.height = 0;
    unchanged("image height 0", Pixel(1, 1));
    EXPECT_TRUE(recorder.rays.empty());
}

TEST_F(QTVRPanorama, HandlerSlots) {
    Instance instance = shader.Create();
    OwnedInstance owned(shader, instance);
    EXPECT_EQ(shader.Flags(instance), 1038u);
    EXPECT_EQ(shader.Description(instance), "Glimmerkit - QTVR Panorama");
    EXPECT_EQ(shader.Save(instance), std::vector<std::string>{});
    EXPECT_EQ(shader.shader.useItems(instance), nullptr);
    EXPECT_EQ(module.Find("ShaderInterface", "Glimmerkit_QTVRPanorama"), nullptr);

    // Copies carry the image steps and the camera position.
    shader.Init(instance);
    shader.NewTime(instance, 0, 0.0);
    // The copy gets no Init or NewTime of its own, so a correct ray shows that Copy brought both
    // results along.
    Instance copy = shader.Create();
    OwnedInstance ownedCopy(shader, copy);
    shader.Copy(instance, copy);
    ShadingSample sample = Pixel(360, 180);
    shader.Evaluate(copy, sample);
    ASSERT_EQ(recorder.rays.size(), 1u);
    EXPECT_EQ(recorder.rays[0].start, (std::array<double, 3>{1, 2, 3}));
    EXPECT_NEAR(recorder.rays[0].direction[2], 1.0, 1e-12);
}
