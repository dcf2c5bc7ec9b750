/*
 * Runs glimmerhost as a user would, on scenes written to the test's temporary folder, and judges
 * it by exit status, error text and the pictures read back from disk. Good scenes must give status
 * 0 and files of the right size, colour and alpha. Bad scenes or options must give status 2 and
 * leave no picture. The tests share one scene text, LitBox, and tell new output from old by
 * removing what they wrote, so each needs its own file names in the shared folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "cli/cli_test.h"
#include "standin/io/image_input.h"
#include "standin/io/image_output.h"

namespace {
// True for whatever stat can reach, a folder as well as a file; it says nothing about the
// contents, so tests that care about the picture read it back instead.
bool Exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The unnamed stream is closed at the end of its statement, so the text is on disk before the path
// is handed to glimmerhost. A second call with the same name replaces the earlier scene.
std::string WriteScene(const std::string &name, const std::string &text) {
    const std::string path = testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

// Frames 0 and 1 come from lastFrame. The background is pure blue, so a corner pixel that no
// object covers reads 255 in its third channel. The scene brings its own filter, which the test of
// command-line filters relies on.
const char *const LitBox = R"({
    // A lit box on a floor, two frames.
    "scene": {"width": 32, "height": 24, "lastFrame": 1, "background": [0, 0, 1]},
    "cameras": [{"name": "Camera", "position": [0, 1, -5]}],
    "lights": [{"name": "Sun", "type": "distant", "rotation": [0, 45, 0]}],
    "objects": [{"name": "Box", "mesh": {"primitive": "box", "size": 1},
                 "surfaces": [{"name": "Default", "color": [1, 1, 1],
                               "shaders": [{"server": "Glimmerkit_Fresnel"}]}]}],
    "filters": [{"server": "Glimmerkit_VideoLines"}]})";
}  // namespace

// No frame option is given, so the scene's own range decides: frames 0 and 1, which %04d turns
// into 0000 and 0001.
TEST(RenderCli, WritesEveryFrameOfTheRange) {
    const std::string scene = WriteScene("render_lit_box.json", LitBox);
    const std::string pattern = testing::TempDir() + "render_out_%04d.png";
    const CommandResult r = RunGlimmerhost({"render", scene, "-o", pattern});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *frame : {"0000", "0001"}) {
        const std::string path = testing::TempDir() + "render_out_" + frame + ".png";
        const Frame image = ReadImage(path);
        EXPECT_EQ(image.width, 32);
        EXPECT_EQ(image.height, 24);
        EXPECT_EQ(image.At(0, 0)[2], 255);  // the background
        std::remove(path.c_str());
    }
    // A name without a number pattern will do here because --frame picks a single frame; the same
    // kind of name is refused below for the range 0-1.
    const std::string single = testing::TempDir() + "render_single.tga";
    ASSERT_EQ(RunGlimmerhost({"render", scene, "-o", single, "--frame", "1", "--aa", "2"}).status,
              0);
    EXPECT_TRUE(Exists(single));
    std::remove(single.c_str());
}

// A scene with a surface that lets light through: the picture is opaque, the background in
// its colour, unless --alpha (or the scene's "alpha") keeps the coverage, which leaves the
// background's colour in the colour channels and 0 in alpha.
TEST(RenderCli, PicturesAreOpaqueUnlessAlphaIsAskedFor) {
    // ALPHA is a marker, not JSON: the text can be loaded only after the marker has been replaced.
    const std::string text = R"({
        "scene": {"width": 16, "height": 12, "background": [0, 0, 1]ALPHA},
        "cameras": [{"name": "Camera", "position": [0, 0, -5]}],
        "objects": [{"name": "Glass", "mesh": {"primitive": "box", "size": 1},
                     "surfaces": [{"name": "Default", "transparency": 0.5}]}]})";
    // Works on a copy, so the text serves for both scenes. An empty string leaves "[0, 0, 1]}",
    // and the other call leaves "[0, 0, 1], "alpha": true}". The search is case-sensitive and
    // finds just the marker.
    const auto scene = [&](const std::string &name, const std::string &alpha) {
        std::string json = text;
        json.replace(json.find("ALPHA"), 5, alpha);
        return WriteScene(name, json);
    };
    const std::string plain = scene("render_glass.json", "");
    const std::string keyed = scene("render_glass_alpha.json", R"(, "alpha": true)");
    const std::string out = testing::TempDir() + "render_glass.png";
    const struct {
        std::vector<std::string> arguments;
        std::uint8_t backgroundAlpha;
    } cases[] = {
        {{"render", plain, "-o", out}, 255},
        {{"render", plain, "-o", out, "--alpha"}, 0},
        {{"render", keyed, "-o", out}, 0},
    };
    for (const auto &c : cases) {
        // The cases without the option have four arguments and the one with it has five, so the
        // size tells apart the two runs of the plain scene in a failure message.
        const std::string what = c.arguments[1] + (c.arguments.size() > 4 ? " --alpha" : "");
        ASSERT_EQ(RunGlimmerhost(c.arguments).status, 0) << what;
        const Frame image = ReadImage(out);
        const std::uint8_t *corner = image.At(0, 0);  // rays there hit nothing
        // Compared as ints so that a failure prints numbers, not characters. Background [0, 0, 1]
        // becomes 0, 0, 255 in eight bits.
        EXPECT_EQ((std::vector<int>{corner[0], corner[1], corner[2], corner[3]}),
                  (std::vector<int>{0, 0, 255, c.backgroundAlpha}))
            << what;
        // All cases write to the same name; removing it keeps a later case from reading an earlier
        // picture.
        std::remove(out.c_str());
    }
}

// Filters named on render's command line take the place of the scene's, set as on filter: the
// render with them is the render without them, filtered.
TEST(RenderCli, FiltersOnTheCommandLineAsFilterTakesThem) {
    const std::string scene = WriteScene("render_own_filters.json", LitBox);
    const std::string plain = testing::TempDir() + "render_own_plain.png";
    const std::string direct = testing::TempDir() + "render_own_direct.png";
    const std::string after = testing::TempDir() + "render_own_after.png";
    // One list serves both commands, so the two routes to the picture cannot differ in their
    // settings.
    const std::vector<std::string> brighter = {"--server", "Glimmerkit_Brightness/Contrast",
                                               "--set", "Constant brightness value=30"};
    // A filter the scene lacks runs after the scene's own video lines, which are kept.
    std::vector<std::string> render = {"render", scene, "-o", direct, "--frame", "0", "--quiet"};
    render.insert(render.end(), brighter.begin(), brighter.end());
    const CommandResult added = RunGlimmerhost(render);
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_NE(added.err.find("warning: --server Glimmerkit_Brightness/Contrast: the scene has no "
                             "Glimmerkit_Brightness/Contrast; it is added after the scene's "
                             "filters"),
              std::string::npos)
        << added.err;
    // This picture already carries the scene's video lines. Filtering it then gives video lines
    // followed by brightness, the same order as in the direct render.
    ASSERT_EQ(RunGlimmerhost({"render", scene, "-o", plain, "--frame", "0", "--quiet"}).status, 0);
    std::vector<std::string> filter = {"filter", plain, after, "--quiet"};
    filter.insert(filter.end(), brighter.begin(), brighter.end());
    ASSERT_EQ(RunGlimmerhost(filter).status, 0);
    EXPECT_EQ(ReadImage(direct).pixels, ReadImage(after).pixels);
    // Without this check the equality above would also hold if the brightness filter did nothing
    // in either command.
    EXPECT_NE(ReadImage(direct).pixels, ReadImage(plain).pixels);
    for (const std::string &path : {plain, direct, after}) std::remove(path.c_str());
}

TEST(RenderCli, BadScenesGiveOneErrorLineAndWriteNothing) {
    const std::string out = testing::TempDir() + "render_bad.png";
    const struct {
        const char *scene;
        const char *message;
    } cases[] = {
        {R"({"objects": [{"name": "A", "colour": [1, 0, 0]}]})", "unknown key \"colour\""},
        {R"({"objects": [{"name": "A", "mesh": {"file": "no_such_object.lwo"}}]})",
         "no_such_object.lwo"},
        {R"({"objects": [{"name": "A", "mesh": {"file": "render_not_a_mesh.json"}}]})",
         "render_not_a_mesh.json"},
        {R"({"objects": [{"name": "A", "parent": "Nobody"}]})", "unknown parent \"Nobody\""},
        {R"({"objects": [{"name": "A", "mesh": {"primitive": "box"},
             "surfaces": [{"name": "Default", "shaders": [{"server": "Glimmerkit_Nothing"}]}]}]})",
         "Glimmerkit_Nothing"},
        {R"({"objects": [{"name": "A", "mesh": {"primitive": "box"},
             "surfaces": [{"name": "Missing"}]}]})",
         "no surface \"Missing\""},
        {R"({"filters": [{"server": "Glimmerkit_Nothing"}]})", "Glimmerkit_Nothing"},
    };
    // Must exist before the loop: the third case names it as a mesh, and it has to fail for its
    // contents, not for being absent. It lies in the same folder as the scene that refers to it.
    WriteScene("render_not_a_mesh.json", "{}");
    for (const auto &c : cases) {
        const std::string scene = WriteScene("render_bad_scene.json", c.scene);
        const CommandResult r = RunGlimmerhost({"render", scene, "-o", out});
        EXPECT_EQ(r.status, 2) << c.scene;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Counts line ends, so a second message or a trailing warning fails the test even when the
        // expected text is there.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(Exists(out)) << c.scene;
    }
    // A scene that renders well elsewhere in these tests, so a refusal below comes from the
    // arguments.
    const std::string scene = WriteScene("render_lit_box.json", LitBox);
    // In turn: a .jpg name, a range that runs backwards, and two frames for one name with no
    // number pattern.
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"render", scene, "-o", testing::TempDir() + "x.jpg"},
          std::vector<std::string>{"render", scene, "-o", out, "--frames", "3-1"},
          std::vector<std::string>{"render", scene, "-o", out, "--frames", "0-1"}}) {
        const CommandResult r = RunGlimmerhost(arguments);
        EXPECT_EQ(r.status, 2) << arguments[3] << " " << r.err;
        EXPECT_FALSE(Exists(out));
    }
}
