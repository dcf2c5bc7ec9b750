// The command line's changes to a scene's own tools: a filter the scene has is tuned in place,
// one it lacks is added after its filters, a shader is tuned by its object and surface, and a
// panel starts from the scene's tool; and the values a scene or a command line gets wrong are
// said.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "cli/cli_test.h"
#include "standin/io/image_input.h"
#include "support/temp_folder.h"

using nlohmann::json;

namespace {
// Two balls, each with a Fresnel shader of its own records, and two image filters.
json BallScene() {
    const auto sphere = [](double x, const char *record) {
        return json{
            {"mesh", {{"primitive", "sphere"}, {"size", 2}}},
            {"position", {x, 0, 4}},
            {"surfaces",
             {{{"name", "Default"},
               {"color", {0.8, 0.2, 0.2}},
               {"shaders", {json{{"server", "Glimmerkit_Fresnel"}, {"records", {record}}}}}}}}};
    };
    json ball = sphere(-1.2, "100 20 0 0 0 0 4 0 100");
    ball["name"] = "Ball";
    json other = sphere(1.2, "50 10 0 0 0 0 4 0 100");
    other["name"] = "Other";
    return {{"scene", {{"width", 48}, {"height", 32}, {"lastFrame", 2}}},
            {"lights", {{{"name", "Sun"}, {"rotation", {30, 45, 0}}}}},
            {"objects", {ball, other}},
            {"filters",
             {{{"server", "Glimmerkit_Brightness/Contrast"}, {"records", {"", "", "1 0 0 0"}}},
              {{"server", "Glimmerkit_VideoLines"}, {"records", {"1 0 25 0"}}}}}};
}

class SessionCli : public ::testing::Test {
protected:
    std::string Write(const std::string &name, const json &scene) {
        const std::string path = folder_.File(name);
        std::ofstream(path) << scene.dump(2);
        return path;
    }
    // The picture of frame 0 of the scene with the options after it.
    std::vector<std::uint8_t> Picture(const std::string &scene,
                                      const std::vector<std::string> &options,
                                      std::string *err = nullptr) {
        const std::string out = folder_.File("out.png");
        std::vector<std::string> words{"render", scene, "-o", out, "--frame", "0", "--quiet"};
        words.insert(words.end(), options.begin(), options.end());
        const CommandResult result = RunGlimmerhost(words);
        EXPECT_EQ(result.status, 0) << result.err;
        if (err) *err = result.err;
        return result.status == 0 ? ReadImage(out).pixels : std::vector<std::uint8_t>();
    }

    TempFolder folder_{"session_cli_"};
};
}  // namespace

// Each change on the command line gives the picture of the scene edited to match.
TEST_F(SessionCli, ChangesTuneTheScenesToolsInPlace) {
    const json base = BallScene();
    const std::string scene = Write("base.json", base);
    struct Case {
        const char *what;
        std::vector<std::string> options;
        json edited;
        const char *note;  // the warning it gives, or ""
    };
    json lines = base, noise = base, ball = base;
    lines["filters"][1]["settings"] = {{"Line frequency", "6"}};
    noise["filters"].push_back(
        {{"server", "Glimmerkit_VideoNoise"}, {"settings", {{"Constant noise value", "50"}}}});
    ball["objects"][0]["surfaces"][0]["shaders"][0]["settings"] = {{"Glancing value", "40"}};
    const Case cases[] = {
        {"a filter the scene has",
         {"--server", "Glimmerkit_VideoLines", "--set", "Line frequency=6"},
         lines,
         ""},
        {"a filter the scene lacks",
         {"--server", "Glimmerkit_VideoNoise", "--set", "Constant noise value=50"},
         noise,
         "the scene has no Glimmerkit_VideoNoise; it is added after the scene's filters"},
        {"a shader by its object and surface",
         {"--server", "Glimmerkit_Fresnel", "--object", "Ball", "--surface", "Default", "--set",
          "Glancing value=40"},
         ball,
         ""},
    };
    const std::vector<std::uint8_t> unchanged = Picture(scene, {});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string err;
        const std::vector<std::uint8_t> changed = Picture(scene, c.options, &err);
        EXPECT_EQ(changed, Picture(Write("edited.json", c.edited), {}));
        EXPECT_NE(changed, unchanged);
        if (*c.note) {
            EXPECT_NE(err.find(c.note), std::string::npos) << err;
        }
    }
    // A shader the scene has in two places is not guessed at.
    const CommandResult open =
        RunGlimmerhost({"render", scene, "-o", folder_.File("x.png"), "--frame", "0", "--server",
                        "Glimmerkit_Fresnel", "--set", "Glancing value=40"});
    EXPECT_EQ(open.status, 2);
    EXPECT_NE(open.err.find("several places: \"Ball\", surface \"Default\"; \"Other\", surface "
                            "\"Default\"; choose one with --object and --surface"),
              std::string::npos)
        << open.err;
}

// panel SCENE starts from the scene's own tool, and asks which when several use the server.
TEST_F(SessionCli, PanelOpensTheScenesOwnTool) {
    const std::string scene = Write("base.json", BallScene());
    const auto glancing = [](const CommandResult &result) {
        const json panel = json::parse(result.out);
        for (const json &control : panel["controls"]) {
            if (control["label"].get<std::string>().rfind("Glancing value", 0) == 0)
                return control["value"];
        }
        return json();
    };
    for (const auto &[object, value] : {std::pair{"Ball", 100.0}, std::pair{"Other", 50.0}}) {
        const CommandResult result = RunGlimmerhost(
            {"panel", scene, "--server", "Glimmerkit_Fresnel", "--object", object, "--cancel"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(glancing(result), value) << object;
    }
    const CommandResult ask =
        RunGlimmerhost({"panel", scene, "--server", "Glimmerkit_Fresnel", "--cancel"});
    EXPECT_EQ(ask.status, 2);
    EXPECT_NE(ask.err.find("choose one with --object and --surface"), std::string::npos) << ask.err;
}

// Values that cannot be what the user meant are said: a colour on a 0-to-255 scale is refused
// with the value it stands for, a fraction for a percentage is warned of, and a frame outside
// the scene is named.
TEST_F(SessionCli, ValuesOutOfTheirRangeAreSaid) {
    json wrong = BallScene();
    wrong["objects"][0]["surfaces"][0]["color"] = {204, 204, 217};
    const CommandResult colour =
        RunGlimmerhost({"render", Write("wrong.json", wrong), "-o", folder_.File("x.png")});
    EXPECT_EQ(colour.status, 2);
    EXPECT_NE(colour.err.find("objects[0].surfaces[0].color[0]: colours run 0 to 1; 204 looks "
                              "like 0-255: 0.8"),
              std::string::npos)
        << colour.err;

    const CommandResult frame =
        RunGlimmerhost({"run", Write("base.json", BallScene()), "--frame", "99", "--server",
                        "Glimmerkit_ObjectDistance", "--cancel"});
    EXPECT_NE(frame.err.find("warning: frame 99 is outside the scene (frames 0 to 2)"),
              std::string::npos)
        << frame.err;
}
