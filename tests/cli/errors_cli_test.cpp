// Bad input anywhere is one "glimmerhost: error:" line naming the file and the place, status 2,
// and nothing written; a tool that reports failure itself ends with status 3.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "cli/cli_test.h"

namespace {
// One command line and the text its error must contain.
struct ErrorCase {
    std::vector<std::string> arguments;
    std::string fragment;  // part of the one error line
};

// Gives each test a folder holding its scene files and the path of an output that does not exist
// yet. Whatever a test creates there besides the output must be listed in files, because rmdir
// removes only an empty folder.
class ErrorLines : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testing::TempDir() + "errors_" + std::to_string(getpid());
        mkdir(folder.c_str(), 0755);
        output = folder + "/out.png";
    }
    // Removing an output that was never written fails quietly, which is the usual case here.
    void TearDown() override {
        std::remove(output.c_str());
        for (const std::string &file : files) std::remove(file.c_str());
        rmdir(folder.c_str());
    }

    // A scene file in the folder holding text; returns its path.
    std::string Scene(const std::string &name, const std::string &text) {
        const std::string path = folder + "/" + name;
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before a command reads it.
        std::ofstream(path) << text;
        files.push_back(path);
        return path;
    }

    std::string folder, output;
    std::vector<std::string> files;
};

}  // namespace

TEST_F(ErrorLines, NameTheFileAndThePlaceAndWriteNothing) {
    // The largest double is about 1.8e308, so 1e400 is valid JSON that no double can hold.
    const std::string huge = Scene("huge.json", R"({"scene": {"fps": 1e400}})");
    const std::string dirMesh =
        Scene("dir_mesh.json", R"({"objects": [{"name": "M", "mesh": {"file": "."}}]})");
    const std::string cone =
        Scene("cone.json", R"({"objects": [{"name": "M", "mesh": {"primitive": "cone"}}]})");
    // A box has a surface called "Default", so the shader's name is the one thing wrong in this
    // scene.
    const std::string nope = Scene("nope.json", R"({"objects": [{"name": "M",
        "mesh": {"primitive": "box"}, "surfaces": [{"name": "Default",
        "shaders": [{"server": "Nope"}]}]}]})");
    // The same box with a surface it does not have; the error is expected to list the ones it has.
    const std::string surface = Scene("surface.json", R"({"objects": [{"name": "M",
        "mesh": {"primitive": "box"}, "surfaces": [{"name": "Top"}]}]})");
    // The server exists but is of the wrong kind, which has to read differently from an unknown
    // name.
    const std::string shaderFilter =
        Scene("shader_filter.json", R"({"filters": [{"server": "Glimmerkit_Fresnel"}]})");
    // A valid scene, so the cases that use it fail by their output path or frame range alone.
    const std::string plain = Scene("plain.json", R"({"scene": {"width": 8, "height": 8}})");
    // The object without a mesh comes first so that the failing one is objects[1], which shows
    // that the place carries the real index. The relative mesh name is expected back joined to the
    // scene's folder.
    const std::string missingMesh = Scene("missing_mesh.json", R"({"objects": [{"name": "A"},
        {"name": "M", "mesh": {"file": "none.obj"}}]})");
    // JSON parsers commonly keep one of two equal keys without a word; here the repetition itself
    // must be an error.
    const std::string twice = Scene("twice.json", R"({"scene": {"width": 8, "width": 9}})");
    // The whole range of a 32-bit int: 2147483647 + 2147483648 + 1 = 4294967296 frames, a count
    // that does not fit in 32 bits and must still be printed exactly.
    const std::string wide =
        Scene("wide.json", R"({"scene": {"firstFrame": -2147483648, "lastFrame": 2147483647}})");
    const std::string far = Scene("far.json", R"({"scene": {"width": 8, "height": 8},
        "cameras": [{"name": "C", "position": [2e18, 0, 0]}]})");
    const std::string image = TestData("filter_rgba.png");
    const std::string dangling = folder + "/dangling.png";  // a link to a file not there
    ASSERT_EQ(symlink((folder + "/nothing.png").c_str(), dangling.c_str()), 0);
    // Listed for TearDown, where std::remove deletes the link itself and not what it points to.
    files.push_back(dangling);

    // Frame ranges include both ends: 0-100000000 is 100000001 frames, and 1-10001 is 10001, one
    // more than the limit of 10000.
    const std::vector<ErrorCase> cases = {
        // Numbers beyond double range, in a scene (1e400 starts at column 19) and a sample.
        {{"render", huge, "-o", output},
         huge + ": line 1, column 19: number 1e400 is out of range"},
        {{"shade", "--server", "Glimmerkit_Fresnel", "--sample", R"({"cosine": 1e400})"},
         "--sample: line 1, column 12: number 1e400 is out of range"},
        {{"shade", "--server", "Glimmerkit_Fresnel", "--sample", "{not json"},
         "--sample: line 1, column 3: syntax error"},  // stopped at the "o" of "not"
        // Folders where files belong.
        {{"render", dirMesh, "-o", output}, "Is a directory"},
        {{"render", folder, "-o", output}, folder + ": Is a directory"},
        // Names the scene gets wrong, at their place.
        {{"render", cone, "-o", output},
         cone + ": objects[0].mesh.primitive: unknown primitive \"cone\""},
        {{"render", nope, "-o", output},
         nope + ": objects[0].surfaces[0].shaders[0].server: unknown shader \"Nope\""},
        {{"render", surface, "-o", output},
         "object \"M\" has no surface \"Top\" (its surfaces: \"Default\")"},
        {{"render", missingMesh, "-o", output},
         missingMesh + ": objects[1].mesh.file: object file " + folder + "/none.obj"},
        {{"render", twice, "-o", output}, twice + ": scene: \"width\" is given twice"},
        // A camera beyond what rays reach.
        {{"render", far, "-o", output},
         far + ": camera \"C\" is at [2e+18, 0, 0] at frame 0, farther from the origin than "
               "rays reach"},
        {{"render", shaderFilter, "-o", output},
         "filters[0].server: \"Glimmerkit_Fresnel\" is a shader, not an image filter: it "
         "belongs in a surface's \"shaders\""},
        {{"shade", "--server", "Glimmerkit_Fresnl", "--sample", "{}"},
         "unknown shader \"Glimmerkit_Fresnl\"; did you mean \"Glimmerkit_Fresnel\"?"},
        // Outputs that cannot be written, refused before any work, in the same words.
        {{"render", plain, "-o", folder + "/missing/out.png"},
         "output \"" + folder + "/missing/out.png\": cannot be written: No such file or directory"},
        {{"render", plain, "-o", folder + "/out.jpg"},
         "output \"" + folder + "/out.jpg\": must be named .png or .tga"},
        {{"filter", "--server", "Glimmerkit_VideoLines", image, folder + "/out.jpg"},
         "output \"" + folder + "/out.jpg\": must be named .png or .tga"},
        {{"panel", "--server", "Glimmerkit_Fresnel", "--snapshot", folder + "/out.tga"},
         "output \"" + folder + "/out.tga\": must be named .png"},
        {{"panel", "--server", "Glimmerkit_Fresnel", "--snapshot", folder + "/no/p.png"},
         "output \"" + folder + "/no/p.png\": cannot be written: No such file or directory"},
        {{"render", plain, "-o", folder + "/f%04d.png", "--frames", "0-100000000"},
         "--frames 0-100000000: 100000001 frames; more than 10000 need --force"},
        // The scene's own range, named as the scene's, by each command that goes through it.
        {{"render", wide, "-o", folder + "/f%04d.png"},
         "the scene's frames -2147483648 to 2147483647: 4294967296 frames; more than 10000 "
         "need --force"},
        {{"motion", wide}, "the scene's frames -2147483648 to 2147483647: 4294967296 frames"},
        {{"motion", plain, "--frames", "1-10001"}, "--frames 1-10001: 10001 frames"},
        {{"render", plain, "-o", dangling},
         "output \"" + dangling +
             "\": cannot be written: it is a symbolic link to a missing file or folder"},
    };
    for (const ErrorCase &c : cases) {
        const CommandResult r = RunGlimmerhost(c.arguments);
        // Names the case in each failure below, as the loop goes on to the next case after one.
        SCOPED_TRACE(c.fragment);
        EXPECT_EQ(r.status, 2) << r.err;
        // Together with the check of the prefix, this rules out a second message or a usage text
        // around the error.
        EXPECT_EQ(LineCount(r.err), 1) << r.err;
        // Searching backwards from position 0 can match only at the very start, so 0 means the
        // line begins with the prefix.
        EXPECT_EQ(r.err.rfind("glimmerhost: error: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.fragment), std::string::npos) << r.err;
        // The JSON library begins its own exception texts with this; users should see the
        // program's wording instead.
        EXPECT_EQ(r.err.find("json.exception"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        // The cases share this output path, so a file written by one would fail the later ones
        // too.
        EXPECT_NE(access(output.c_str(), F_OK), 0) << "output written";
    }
}

TEST_F(ErrorLines, ReadOnlyOutputIsNotOverwritten) {
    const std::string plain = Scene("plain.json", R"({"scene": {"width": 8, "height": 8}})");
    std::ofstream(output) << "kept";
    // Set after the text is written, since the mode would refuse that as well. The test needs an
    // ordinary user, because root may write whatever the mode says. TearDown can still delete the
    // file: that depends on the folder's permissions.
    chmod(output.c_str(), 0444);
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"render", plain, "-o", output},
          {"filter", "--server", "Glimmerkit_VideoLines", TestData("filter_rgba.png"), output}}) {
        const CommandResult r = RunGlimmerhost(arguments);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("cannot be written: Permission denied"), std::string::npos) << r.err;
    }
    // A refusal that came after the file had been truncated would leave nothing to read here, so
    // the content is checked as well as the message.
    std::ifstream in(output);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "kept");
}

TEST_F(ErrorLines, ToolFailureEndsWithStatusThreeAfterTheReport) {
    // A panel that the module ends with status 2: no panel services.
    const CommandResult panel =
        RunGlimmerhost({"--without", "LWPanelServices", "panel", "--server", "Glimmerkit_Fresnel"});
    // Two different numbers: the process ends with 3, while the 2 in the printed JSON is the
    // status the module gave the panel. Parsing throws unless standard output is JSON and nothing
    // else.
    EXPECT_EQ(panel.status, 3) << panel.err;
    EXPECT_EQ(nlohmann::json::parse(panel.out)["status"], 2);

    // A VistaPro script that cannot be opened: the scene's file names a missing folder.
    const std::string scene =
        Scene("vista.json", R"({"scene": {"file": ")" + folder + R"(/missing/scene.lws"}})");
    // The scene file itself exists and reads well, so the failure arises in the tool while it
    // runs, which makes it status 3 and not the 2 of bad input.
    const CommandResult run =
        RunGlimmerhost({"run", scene, "--server", "Glimmerkit_VistaScriptWrite"});
    EXPECT_EQ(run.status, 3) << run.err;
    // The tool's own message is looked for in standard output, where the report goes, not in the
    // error stream.
    EXPECT_NE(run.out.find("Could not open file."), std::string::npos) << run.out;
}
