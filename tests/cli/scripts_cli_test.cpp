// What a person writes in a script: global options anywhere, forgiving control labels, values
// the controls can hold, render overrides for a preview.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

#include "cli/cli_test.h"
#include "standin/io/image_input.h"
#include "standin/io/image_output.h"
#include "standin/panels/panels.h"

using nlohmann::json;

namespace {
// The Fresnel panel's records after one --set.
CommandResult FresnelSet(const std::string &set) {
    return RunGlimmerhost({"panel", "--server", "Glimmerkit_Fresnel", "--set", set});
}

std::string WriteScene(const std::string &name, const std::string &text) {
    const std::string path = testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}
}  // namespace

TEST(ScriptCli, GlobalOptionsWorkAfterTheCommand) {
    const CommandResult r =
        RunGlimmerhost({"panel", "--server", "Glimmerkit_Fresnel", "--without", "LWPanelServices"});
    EXPECT_EQ(r.status, 3) << r.err;  // the panel's own failure: the option took effect
    EXPECT_EQ(json::parse(r.out)["status"], 2);

    // A file request answered by --choose given after the command: the script is missing, so
    // nothing is written, which the host says.
    const std::string missing = testing::TempDir() + "no_such_script.scr";
    const CommandResult read =
        RunGlimmerhost({"run", "--server", "Glimmerkit_VistaScriptRead", "--choose", missing});
    EXPECT_EQ(read.status, 3) << read.err;
    EXPECT_NE(read.err.find("answered " + missing + "; no file was written"), std::string::npos)
        << read.err;
    EXPECT_EQ(RunGlimmerhost({"servers", "--module", GLIMMER_MODULE_FILE}).status, 0);
}

TEST(ScriptCli, MistypedCommandNamesTheCloseOne) {
    const CommandResult r = RunGlimmerhost({"rendr", "scene.json"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(LineCount(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("unknown command \"rendr\"; did you mean \"render\"?"), std::string::npos)
        << r.err;
}

TEST(ScriptCli, SetFindsALabelIgnoringCaseBlanksColonAndPercent) {
    // Glancing value is the first number of the record (the defaults give "0 100 0 ...").
    for (const std::string set : {"Glancing value (%):=100", "glancing value=100",
                                  "  GLANCING VALUE (%)  =100", "Glancing Value:=100"}) {
        const CommandResult r = FresnelSet(set);
        ASSERT_EQ(r.status, 0) << set << "\n" << r.err;
        EXPECT_EQ(json::parse(r.out)["records"][0], "100 100 0 0 0 0 0 0 100") << set;
    }
}

TEST(ScriptCli, DocumentedExampleWorksAsWritten) {
    // docs/scene-format.md: build/glimmerhost panel --server Glimmerkit_Fresnel
    //                       --set 'Glancing Value=100'
    const CommandResult r = FresnelSet("Glancing Value=100");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json::parse(r.out)["records"][0], "100 100 0 0 0 0 0 0 100");
}

TEST(ScriptCli, UnknownLabelListsThePanelsLabels) {
    const CommandResult r = FresnelSet("Glance=100");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(LineCount(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("no control \"Glance\"; its labels: \"Channel to effect:\""),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("\"Bias (%):\""), std::string::npos) << r.err;
}

// A script names a control by its label as shown, or loosely: case, blanks at the ends, a
// trailing colon and a trailing unit in parentheses aside. A loose name fitting two labels, and
// a repeated label without "[N]", are refused with the candidates.
TEST(PanelLabels, LooseNamesAndRepeatedLabels) {
    PanelState panel;
    for (const char *label :
         {"Width:", "width (%)", "Line frequency (pixels): ", "Phase:", "Phase:", "Height:"}) {
        panel.controls.push_back(std::make_unique<ControlState>());
        panel.controls.back()->label = label;
    }
    const struct {
        const char *name;
        int control;       // index into the labels above, -1 for none
        const char *says;  // part of the reason when none
    } cases[] = {
        {"Width:", 0, ""},  // the exact label wins over a loose fit
        {" height ", 5, ""},
        {"Line frequency", 2, ""},
        {"LINE FREQUENCY (pixels)", 2, ""},
        {"line frequency:", 2, ""},
        {"Phase[2]", 4, ""},
        {"Phase:[1]", 3, ""},
        {"width", -1, "fits several controls: \"Width:\", \"width (%)\""},
        {"Phase", -1, "\"Phase\" names 2 controls; say which: \"Phase:[1]\", \"Phase:[2]\""},
        {"Phase[3]", -1,
         "its labels: \"Width:\", \"width (%)\", \"Line frequency (pixels): \", "
         "\"Phase:[1]\", \"Phase:[2]\", \"Height:\""},
        {"Phase[0]", -1, "no control \"Phase[0]\""},
        {"frequency", -1, "no control \"frequency\""},
    };
    for (const auto &c : cases) {
        std::string problem;
        const ControlState *found = panel.Find(c.name, &problem);
        if (c.control >= 0) {
            EXPECT_EQ(found, panel.controls[static_cast<std::size_t>(c.control)].get()) << c.name;
        } else {
            EXPECT_EQ(found, nullptr) << c.name;
            EXPECT_NE(problem.find(c.says), std::string::npos) << c.name << ": " << problem;
        }
    }
}

TEST(ScriptCli, ValuesAControlCannotHoldAreRefused) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"Glimmerkit_ObjectReplace", {"--set", "Control Axis:=99"}},  // three axes: 0 to 2
        {"Glimmerkit_ObjectReplace", {"--set", "Control Axis:=-1"}},
        {"Glimmerkit_Fresnel", {"--set", "Contrast (%):=nan"}},
        {"Glimmerkit_Fresnel", {"--set", "Bias (%):=inf"}},
        {"Glimmerkit_Fresnel", {"--set", "Bias (%):=-1e999"}},
        // Float controls hold single precision, whose largest value is about 3.40282e38.
        {"Glimmerkit_Lighter", {"--set", "Phase[1]=1e39"}},
        {"Glimmerkit_Fresnel", {"--set", "Bias (%):=-3.5e38"}},
    };
    for (const auto &[server, script] : cases) {
        std::vector<std::string> arguments{"panel", "--server", server};
        arguments.insert(arguments.end(), script.begin(), script.end());
        const CommandResult r = RunGlimmerhost(arguments);
        EXPECT_EQ(r.status, 2) << script[1] << "\n" << r.out;
        EXPECT_NE(r.err.find("is not a value for the"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Just inside single precision is taken, and stored with the file's three exponent digits.
    const CommandResult largest = FresnelSet("Glancing value=3.4e38");
    ASSERT_EQ(largest.status, 0) << largest.err;
    EXPECT_EQ(json::parse(largest.out)["records"][0], "3.4e+038 100 0 0 0 0 0 0 100");
}

TEST(ScriptCli, RenderPreviewOverridesSizeAndCamera) {
    // A luminous white box; camera Away looks away from it, camera At looks at it.
    const std::string scene = WriteScene("preview.json", R"({
        "scene": {"width": 64, "height": 48, "background": [0, 0, 1]},
        "cameras": [{"name": "Away", "position": [0, 0, -5], "rotation": [180, 0, 0]},
                    {"name": "At", "position": [0, 0, -5]}],
        "objects": [{"name": "Box", "mesh": {"primitive": "box", "size": 2},
                     "surfaces": [{"name": "Default", "color": [1, 1, 1], "luminosity": 1,
                                   "diffuse": 0}]}]})");
    const std::string out = testing::TempDir() + "preview.png";
    const CommandResult r =
        RunGlimmerhost({"render", scene, "-o", out, "--size", "5x3", "--camera", "At", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const Frame image = ReadImage(out);
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.At(2, 1)[0], 255);  // the box, white, fills the middle

    ASSERT_EQ(RunGlimmerhost({"render", scene, "-o", out, "--size", "5x3", "--quiet"}).status, 0);
    EXPECT_EQ(ReadImage(out).At(2, 1)[0], 0);  // the first camera sees the blue background
    std::remove(out.c_str());

    for (const std::vector<std::string> &bad :
         {std::vector<std::string>{"--size", "5x0"}, {"--size", "big"}, {"--camera", "Atx"}}) {
        std::vector<std::string> arguments{"render", scene, "-o", out};
        arguments.insert(arguments.end(), bad.begin(), bad.end());
        const CommandResult refused = RunGlimmerhost(arguments);
        EXPECT_EQ(refused.status, 2) << bad[1];
        EXPECT_NE(refused.err.find(bad[0]), std::string::npos) << refused.err;
    }
}

TEST(ScriptCli, FramesTakesWhatFrameTakes) {
    const std::string scene = WriteScene("frames.json", R"({"scene": {"width": 2, "height": 2}})");
    const std::string pattern = testing::TempDir() + "frames_%04d.png";
    for (const char *option : {"--frame", "--frames"}) {
        for (const char *frame : {"-3", "7", "2147483647"}) {
            const CommandResult r = RunGlimmerhost({"render", scene, "-o", pattern, option, frame});
            EXPECT_EQ(r.status, 0) << option << " " << frame << "\n" << r.err;
            std::remove(r.out.substr(0, r.out.size() - 1).c_str());
        }
        for (const char *frame : {"2147483648", "1.5", "x"}) {
            EXPECT_EQ(RunGlimmerhost({"render", scene, "-o", pattern, option, frame}).status, 2)
                << option << " " << frame;
        }
    }
}

TEST(ScriptCli, FilterHelpShowsAReadableUsageLine) {
    const CommandResult r = RunGlimmerhost({"filter", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("filter [SCENE] IN OUT"), std::string::npos) << r.out;
}

// An output that is no regular file in a plain folder (a FIFO, a device, a new file among the
// system's devices) is written only with --force; with it, a FIFO takes the picture's bytes.
TEST(ScriptCli, OutputsThatAreNoRegularFileNeedForce) {
    const std::string fifo = testing::TempDir() + "glimmer_fifo.png";
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string in = TestData("filter_rgba.png");
    const std::string scene =
        WriteScene("fifo_scene.json", R"({"scene": {"width": 4, "height": 3}})");
    const struct {
        std::vector<std::string> arguments;
        const char *says;
    } cases[] = {
        {{"filter", in, fifo, "--server", "Glimmerkit_VideoLines"},
         "it is a FIFO, not a regular file; --force writes it anyway"},
        {{"render", scene, "-o", fifo}, "it is a FIFO"},
        {{"panel", "--server", "Glimmerkit_Fresnel", "--snapshot", fifo}, "it is a FIFO"},
        {{"run", "--server", "Glimmerkit_AboutBox", "--snapshot", fifo}, "it is a FIFO"},
        {{"filter", in, "/dev/glimmer_test.png", "--server", "Glimmerkit_VideoLines"},
         "its folder /dev holds the system's devices"},
    };
    for (const auto &c : cases) {
        const CommandResult r = RunGlimmerhost(c.arguments);
        EXPECT_EQ(r.status, 2) << c.arguments[0];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::ifstream("/dev/glimmer_test.png").good());

    // With --force the picture goes into the FIFO, which stays a FIFO.
    std::string bytes;
    std::thread reader([&] {
        std::ifstream pipe(fifo, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(pipe), std::istreambuf_iterator<char>());
    });
    const CommandResult r =
        RunGlimmerhost({"filter", in, fifo, "--server", "Glimmerkit_VideoLines", "--force"});
    // Should the run have failed before opening it, the reader is let go.
    const int unblock = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (unblock >= 0) close(unblock);
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    struct stat status {};
    ASSERT_EQ(stat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    std::remove(fifo.c_str());
}
