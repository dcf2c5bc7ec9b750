// What a person writes in a script: global options anywhere, forgiving control labels, values
// the controls can hold, render overrides for a preview.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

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

    // A file request answered by --choose given after the command.
    const std::string missing = testing::TempDir() + "no_such_script.scr";
    const CommandResult read =
        RunGlimmerhost({"run", "--server", "Glimmerkit_VistaScriptRead", "--choose", missing});
    EXPECT_EQ(read.status, 0) << read.err;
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
    };
    for (const auto &[server, script] : cases) {
        std::vector<std::string> arguments{"panel", "--server", server};
        arguments.insert(arguments.end(), script.begin(), script.end());
        const CommandResult r = RunGlimmerhost(arguments);
        EXPECT_EQ(r.status, 2) << script[1] << "\n" << r.out;
        EXPECT_NE(r.err.find("is not a value for the"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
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
