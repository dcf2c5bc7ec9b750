// Every shipped example works as it stands, whatever the working folder: the names a scene
// gives (the file the VistaPro writer writes beside, the documentation the About box opens)
// are taken from the scene's folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cli_test.h"
#include "standin/io/image_input.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {
const fs::path Checkout = fs::path(GLIMMER_TEST_DATA) / ".." / "..";

std::string Slurp(const fs::path &path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A copy of the checkout's examples and documentation, so that what the tools write lands
// there, with a recording xdg-open first on PATH.
class Examples : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(Checkout / "examples", root_.path() / "examples", fs::copy_options::recursive);
        fs::create_directories(root_.path() / "docs");
        fs::copy(Checkout / "docs" / "content", root_.path() / "docs" / "content",
                 fs::copy_options::recursive);
        fs::create_directories(root_.path() / "bin");
        const fs::path opener = root_.path() / "bin" / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << Calls().string()
                              << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
        const char *path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        setenv("PATH", ((root_.path() / "bin").string() + ":" + oldPath_).c_str(), 1);
        fs::create_directories(elsewhere_);
    }
    void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }
    fs::path Calls() const { return root_.path() / "calls"; }

    TempFolder root_{"examples_"};
    const fs::path elsewhere_ = root_.path() / "elsewhere";
    std::string oldPath_;
};
}  // namespace

TEST_F(Examples, EveryToolRunsFromTheRootAndFromAnotherFolder) {
    std::vector<std::string> scenes{"examples/showcase.json"};
    for (const auto &entry : fs::directory_iterator(root_.path() / "examples" / "tools")) {
        if (entry.path().extension() == ".json")
            scenes.push_back("examples/tools/" + entry.path().filename().string());
    }
    const std::string showcase = (root_.path() / "examples" / "showcase.json").string();
    for (const fs::path &folder : {root_.path(), elsewhere_}) {
        SCOPED_TRACE(folder.string());
        // Each scene renders (its shaders, filters, motion and replacements run), named as
        // people name it from the folder.
        for (const std::string &scene : scenes) {
            const std::string named =
                folder == root_.path() ? scene : (root_.path() / scene).string();
            const CommandResult render =
                RunGlimmerhost({"render", named, "-o", (folder / "out_%04d.png").string(), "--size",
                                "32x24", "--quiet"},
                               folder.string());
            EXPECT_EQ(render.status, 0) << scene << ": " << render.err;
        }
        // Every command runs on the showcase; the About box opens the documentation beside it.
        for (const char *command :
             {"Glimmerkit_ObjectDistance", "Glimmerkit_CameraDistance", "Glimmerkit_LightDistance",
              "Glimmerkit_VistaScriptWrite", "Glimmerkit_VistaScriptRead", "Glimmerkit_AboutBox"}) {
            std::vector<std::string> words{"run", showcase, "--server", command};
            if (std::string(command) == "Glimmerkit_AboutBox") {
                words.insert(words.end(), {"--press", "Online Documentation"});
            }
            const CommandResult run = RunGlimmerhost(words, folder.string());
            EXPECT_EQ(run.status, 0) << command << ": " << run.err;
        }
        EXPECT_TRUE(fs::exists(root_.path() / "examples" / "showcase.scr"));
    }
    const fs::path help = root_.path() / "docs/content/OnlineDocs/Glimmerkit/help.htm";
    EXPECT_EQ(Slurp(Calls()), help.string() + "\n" + help.string() + "\n");
}

// The RoderOr alpha example shows what its caption says: the sky, which no surface covers, and
// the square where its rays meet nothing are cut out; the ball seen through it is not.
TEST(ExamplesAlpha, RoderOrAlphaCutsOutTheSkyAndTheMisses) {
    TempFolder folder("examples_alpha_");
    const std::string out = folder.File("alpha.png");
    const CommandResult render =
        RunGlimmerhost({"render", (Checkout / "examples/tools/roderor_alpha.json").string(), "-o",
                        out, "--alpha"});
    ASSERT_EQ(render.status, 0) << render.err;
    const Frame frame = ReadImage(out);
    const auto alpha = [&](int x, int y) { return frame.At(x, y)[3]; };
    EXPECT_EQ(alpha(0, 0), 0);                                 // the sky
    EXPECT_EQ(alpha(frame.width / 2, frame.height / 2), 255);  // the ball, through the square
    EXPECT_EQ(alpha(frame.width / 2, frame.height - 1), 255);  // the floor
}
