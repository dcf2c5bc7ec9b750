/*
 * Renders the example scene whole, then again without each listed tool in turn, and expects each
 * removal to change the picture. Without cuts a tool's uses out of the parsed JSON, Render loads
 * the result into the fixture's host, draws frame 1 and runs the filters over it, and
 * DifferingPixels compares two such frames. This works only if equal scenes give equal pixels, so
 * Render resets the random generators and the render memory first.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/random_wave.h"
#include "filters/video_noise.h"
#include "standin/frames/filter_stack.h"
#include "standin/render/renderer.h"
#include "support/test_host.h"

using nlohmann::json;

namespace {
const std::string Root = std::string(GLIMMER_TEST_DATA) + "/../..";

json ShowcaseScene() {
    std::ifstream in(Root + "/examples/showcase.json");
    std::stringstream text;
    text << in.rdbuf();
    // A file that could not be opened leaves the text empty, which throws here as a parse error;
    // the last argument lets the scene hold comments.
    json scene = json::parse(text.str(), nullptr, true, true);
    scene["scene"]["width"] = 192;  // small, so that a render per tool stays quick
    scene["scene"]["height"] = 108;
    return scene;
}

// The scene without any use of the server: its shader stages, filters, motion and replacement.
json Without(json scene, const std::string &server) {
    auto named = [&](const json &use) { return use["server"] == server; };
    for (json &object : scene["objects"]) {
        if (!object.contains("surfaces")) object["surfaces"] = json::array();
        for (json &surface : object["surfaces"]) {
            if (!surface.contains("shaders")) continue;
            json &shaders = surface["shaders"];
            shaders.erase(std::remove_if(shaders.begin(), shaders.end(), named), shaders.end());
        }
        if (object.contains("motion")) {
            json &motion = object["motion"];
            motion.erase(std::remove_if(motion.begin(), motion.end(), named), motion.end());
        }
        if (object.contains("replacement") && named(object["replacement"]))
            object.erase("replacement");
    }
    // The scene must have a filters array: an absent key would become null here, and erase throws
    // on null.
    json &filters = scene["filters"];
    filters.erase(std::remove_if(filters.begin(), filters.end(), named), filters.end());
    return scene;
}

class Showcase : public HostTest {
protected:
    // Frame 1 with the scene's filters, every generator restarted so renders compare.
    Frame Render(const json &scene) {
        UseScene(scene.dump());
        SeedRandom(123459876);
        SeedNoiseRandom(1);
        host->renderMemory.clear();
        Frame frame;
        {
            Renderer renderer(module, *host);
            frame = renderer.RenderFrame(1);
        }
        std::vector<FilterStep> steps;
        for (const ServerUse &use : host->scene.filters) {
            steps.push_back({&Row("ImageFilterHandler", use.server), use.records});
        }
        return ApplyFilters(module, steps, frame, 1 / host->scene.settings.framesPerSecond);
    }
};

int DifferingPixels(const Frame &a, const Frame &b) {
    int count = 0;
    // Only the first three bytes of each pixel count, so a difference in alpha alone is ignored.
    // Both frames must have the same size.
    for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
        count += std::memcmp(&a.pixels[i], &b.pixels[i], 3) != 0;
    }
    return count;
}
}  // namespace

TEST_F(Showcase, EveryToolLeavesAVisibleMark) {
    // The replacement's object files are named relative to the scene's folder; this scene is
    // read from memory, so relative names are the working directory's.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir((Root + "/examples").c_str()), 0);
    const json scene = ShowcaseScene();
    const Frame full = Render(scene);
    EXPECT_EQ(DifferingPixels(full, Render(scene)), 0) << "renders are not repeatable";
    for (const char *server :
         {"Glimmerkit_ShadowBlend", "Glimmerkit_Fresnel", "Glimmerkit_ParentObject",
          "Glimmerkit_SoftReflections", "Glimmerkit_Lighter", "Glimmerkit_PencilShader",
          "Glimmerkit_PencilProtection", "Glimmerkit_RoderOr", "Glimmerkit_RoderOr_Alpha",
          "Glimmerkit_ObjectReplace", "Glimmerkit_Brightness/Contrast", "Glimmerkit_VideoLines",
          "Glimmerkit_VideoNoise"}) {
        // Each tool is taken from a fresh copy; one the scene doesn't use would give 0 differing
        // pixels of 192 x 108 = 20736 and fail. EXPECT, unlike ASSERT, lets the loop run on to the
        // line that restores the working directory.
        EXPECT_GE(DifferingPixels(full, Render(Without(scene, server))), 20) << server;
    }
    ASSERT_EQ(chdir(previous), 0);
}
