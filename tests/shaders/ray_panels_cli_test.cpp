// The options panels of the ray-casting shaders through `glimmerhost panel`.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "standin/panels/panels.h"

using nlohmann::json;

namespace {
// Runs `glimmerhost [global options] panel arguments` (each argument single-quoted) and
// parses its JSON report.
json RunPanel(const std::vector<std::string> &arguments, const std::string &globalOptions = "") {
    std::string command = std::string("'") + GLIMMERHOST_FILE + "' --module '" +
                          GLIMMER_MODULE_FILE + "' " + globalOptions + " panel";
    // Single quotes let spaces and line breaks through the shell untouched, but an argument must
    // not contain a single quote itself. The global options are not quoted, so one string can hold
    // several words.
    for (const std::string &argument : arguments) command += " '" + argument + "'";
    // Standard error is dropped because the parser must see nothing but the report.
    command += " 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return json();
    std::string output;
    char buffer[4096];
    // Reads until the pipe is empty, so a report longer than the buffer is still collected whole.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    pclose(pipe);
    // With exceptions turned off, broken output gives a discarded value, which the callers' checks
    // then fail on.
    return json::parse(output, nullptr, false);
}

std::vector<std::pair<std::string, int>> LabelsAndX(const json &report) {
    std::vector<std::pair<std::string, int>> controls;
    for (const json &c : report["controls"]) controls.emplace_back(c["label"], c["x"]);
    return controls;
}
}  // namespace

TEST(RayPanelsCli, SoftReflectionsAcceptAndCancel) {
    // The record stops after four numbers, so the rest comes from defaults and from the two
    // settings; the 3 in the saved record is the new number of angle steps.
    const json accepted =
        RunPanel({"--server", "Glimmerkit_SoftReflections", "--record", "5 50 4 1", "--set",
                  "Angle steps:=3", "--set", "Jittered sampling=0"});
    ASSERT_TRUE(accepted.is_object());
    EXPECT_EQ(accepted["title"], "Glimmerkit - Soft reflections");
    EXPECT_EQ(accepted["status"], 0);
    EXPECT_EQ(accepted["records"], json::array({"5 50 4 1 0 0 0 3 0 0"}));
    // The numbers' labels end at column 150.
    const auto right = [](const std::string &label) {
        // A label's x is its left edge, so a wider text starts further left and all of them end at
        // the same column.
        return std::pair<std::string, int>{label, 150 - TextWidth(label)};
    };
    const std::vector<std::pair<std::string, int>> expected = {
        right("Reflectivity (%):"),
        right("Blur angle:"),
        right("Radial samples:"),
        right("Angle steps:"),
        right("Reflectivity falloff:"),
        right("Transparency falloff:"),
        {"Jittered sampling", 10},
        {"Change reflectivity with reflected brightness", 10},
        {"Change transparency with reflected brightness", 10},
        {"Use traditional Lightwave reflectivity", 10}};
    EXPECT_EQ(LabelsAndX(accepted), expected);

    const json cancelled =
        RunPanel({"--server", "Glimmerkit_SoftReflections", "--set", "Angle steps:=3", "--cancel"});
    EXPECT_EQ(cancelled["accepted"], false);
    // A cancelled panel reports no records at all, rather than the unchanged ones.
    EXPECT_FALSE(cancelled.contains("records"));
}

TEST(RayPanelsCli, ShadowBlendAcceptAndMissingPanels) {
    const json accepted =
        RunPanel({"--server", "Glimmerkit_ShadowBlend", "--set", "Shadow color:=10,20,30"});
    EXPECT_EQ(accepted["records"], json::array({"100 25 10 20 30 "}));
    EXPECT_EQ(accepted["controls"][2]["type"], ControlTypeRgb);

    // The service is withheld by a global option, which has to stand before the panel command. The
    // run still prints a report, with the message inside it.
    const json missing =
        RunPanel({"--server", "Glimmerkit_ShadowBlend"}, "--without LWPanelServices");
    EXPECT_EQ(missing["status"], 2);
    EXPECT_EQ(
        missing["messages"][0]["lines"],
        json::array({"Unable to activate global LWPanelServices", "please add plugin lwpanels.p"}));
}

TEST(RayPanelsCli, FTSViewListsTheScenesObjects) {
    const std::string scene = std::string(GLIMMER_TEST_DATA) + "/fts_view_scene.json";
    // The record holds the object's name and the view's index on separate lines. Choosing Front
    // stores index 0, so the 2 becomes 0 while the name stays.
    const json report = RunPanel(
        {scene, "--server", "Glimmerkit_FTSView", "--record", "Box\n2", "--set", "View:=Front"});
    EXPECT_EQ(report["title"], "Glimmerkit - Front/Top/Side View");
    ASSERT_EQ(report["controls"].size(), 2u);
    EXPECT_EQ(report["controls"][0]["type"], ControlTypeItemList);
    EXPECT_EQ(report["controls"][0]["value"], "Box");
    EXPECT_EQ(report["controls"][1]["value"], 0);
    EXPECT_EQ(report["records"], json::array({"Box\n0"}));

    const json cancelled = RunPanel({scene, "--server", "Glimmerkit_FTSView", "--record", "Box\n2",
                                     "--set", "Control object:=Floor", "--cancel"});
    EXPECT_EQ(cancelled["accepted"], false);
    // The script changed just the object, so the view still shows the 2 from the record.
    EXPECT_EQ(cancelled["controls"][1]["value"], 2);
}
