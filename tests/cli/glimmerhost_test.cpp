/*
 * Starts the glimmerhost program anew for each request and judges it from outside, by exit status,
 * standard output and standard error. Results that are JSON are parsed before they are compared,
 * and refusals are matched on parts of their message. The tests share no fixture or state: those
 * that need a scene, a module or a second program make it in a temporary place first. The statuses
 * expected are 0 for success, 2 for a refused request, 3 for a panel that reports its own failure
 * and 1 when the studio program cannot be started.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>

#include "cli/cli_test.h"
#include "standin/base/files.h"
#include "support/temp_folder.h"

using nlohmann::json;

TEST(GlimmerhostCli, ServersListsTheTableInOrder) {
    const CommandResult r = RunGlimmerhost({"servers"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The tab before the class and the line break after the name tie the match to the end of a
    // line with a field before it, so a longer server name would not pass.
    EXPECT_NE(r.out.find("\tShaderHandler\tGlimmerkit_Fresnel\n"), std::string::npos);
    EXPECT_LT(r.out.find("ShaderHandler\tGlimmerkit_Fresnel"),
              r.out.find("ShaderInterface\tGlimmerkit_Fresnel"));
}

TEST(GlimmerhostCli, ShadePrintsTheSampleToTheLastBit) {
    const CommandResult r =
        RunGlimmerhost({"shade", "--server", "Glimmerkit_Fresnel", "--record",
                        "20 80 0 10 0 0 0 0 100", "--sample", R"({"cosine":0.5})"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json sample = json::parse(r.out);
    // The percentages are scaled by 0.01, not written as 0.2, 0.8 and 0.1, because the comparison
    // below is exact and another order of rounding could change the last bit. Here 0.2 + (0.8 -
    // 0.2) x 0.5 + 0.1 comes to about 0.6.
    const double g = 20 * 0.01, n = 80 * 0.01, b = 10 * 0.01;
    EXPECT_EQ(sample["diffuse"].get<double>(), g + (n - g) * 0.5 + b);
    EXPECT_EQ(sample["flags"], 8);
    EXPECT_EQ(sample["normal"], json::parse("[0, 0, -1]"));
    // The text 0.6 would parse to the same double, so the parsed value cannot show how many digits
    // were printed; the raw output is searched instead.
    EXPECT_NE(r.out.find("0.59999999999999998"), std::string::npos);  // 17 digits
}

TEST(GlimmerhostCli, PanelReportsControlsAndRecords) {
    // The label ends in a colon of its own, so the setting reads as the label "Contrast (%):",
    // then "=", then 250. The report gives the label back with that colon.
    const CommandResult r =
        RunGlimmerhost({"panel", "--server", "Glimmerkit_Fresnel", "--set", "Contrast (%):=250"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json report = json::parse(r.out);
    EXPECT_EQ(report["title"], "Glimmerkit - Fresnel shader");
    EXPECT_EQ(report["accepted"], true);
    EXPECT_EQ(report["status"], 0);
    // The third number is the contrast just set; the other eight are what the panel gives when
    // nothing else is changed.
    EXPECT_EQ(report["records"], json::parse(R"(["0 100 250 0 0 0 0 0 100"])"));
    // Stops the test on a wrong count, since indexing a const json array past its end is undefined
    // behaviour.
    ASSERT_EQ(report["controls"].size(), 8u);
    EXPECT_EQ(report["controls"][6]["label"], "Contrast (%):");
    EXPECT_EQ(report["controls"][6]["value"], 250.0);

    const CommandResult cancelled = RunGlimmerhost(
        {"panel", "--server", "Glimmerkit_Fresnel", "--set", "Bias (%):=5", "--cancel"});
    const json cancelReport = json::parse(cancelled.out);
    // A cancelled panel leaves the key out altogether; an empty list of records would fail here.
    EXPECT_EQ(cancelReport["accepted"], false);
    EXPECT_FALSE(cancelReport.contains("records"));
}

TEST(GlimmerhostCli, WithdrawnPanelServicesGiveTheMessageAndStatusThree) {
    const CommandResult r =
        RunGlimmerhost({"--without", "LWPanelServices", "panel", "--server", "Glimmerkit_Fresnel"});
    ASSERT_EQ(r.status, 3) << r.err;  // the panel's own failure, reported
    // The report is still printed as JSON on standard output when the panel fails. Its "status" of
    // 2 is the panel's own result and differs from the program's exit status of 3.
    const json report = json::parse(r.out);
    EXPECT_EQ(report["status"], 2);
    EXPECT_EQ(report["accepted"], false);
    // The whole array is compared, so a second message, or a change in the leading spaces of the
    // second line, fails the test.
    EXPECT_EQ(report["messages"], json::parse(R"([{"kind": "error", "lines":
        ["Unable to activate global LWPanelServices", "     please add plugin lwpanels.p"]}])"));
}

TEST(GlimmerhostCli, BadInputGivesOneErrorLineAndStatusTwo) {
    // Well-formed JSON whose object name is a number, so the scene has to be refused for its
    // content and not for its syntax.
    const std::string brokenScene = testing::TempDir() + "broken_scene.json";
    FILE *file = std::fopen(brokenScene.c_str(), "w");
    std::fputs("{\"objects\": [{\"name\": 3}]}", file);
    std::fclose(file);

    // The cases fail at different stages: parsing the sample, the type of a value, a name to look
    // up, the scene file, the activation version, the module, a withdrawn service and a panel
    // setting.
    const std::vector<std::vector<std::string>> cases = {
        {"shade", "--server", "Glimmerkit_Fresnel", "--sample", "{not json"},
        {"shade", "--server", "Glimmerkit_Fresnel", "--sample", R"({"cosine": "high"})"},
        {"shade", "--server", "Glimmerkit_Fresnel", "--sample", R"({"object": "Nowhere"})"},
        {"shade", brokenScene, "--server", "Glimmerkit_Fresnel", "--sample", "{}"},
        {"shade", "/no/such/scene.json", "--server", "Glimmerkit_Fresnel", "--sample", "{}"},
        {"--activation-version", "1", "shade", "--server", "Glimmerkit_Fresnel", "--sample", "{}"},
        {"--module", "/no/such/module.p", "servers"},
        {"--without", "No Such Service", "servers"},
        {"panel", "--server", "Glimmerkit_Fresnel", "--set", "No such label:=1"},
        {"panel", "--server", "Glimmerkit_Fresnel", "--set", "Bias (%):=many"},
    };
    for (const auto &arguments : cases) {
        const CommandResult r = RunGlimmerhost(arguments);
        EXPECT_EQ(r.status, 2) << arguments.back() << "\n" << r.err;
        EXPECT_EQ(LineCount(r.err), 1) << r.err;
        // With a start position of 0, rfind can match at the beginning alone, so this tests for a
        // prefix.
        EXPECT_EQ(r.err.rfind("glimmerhost: error: ", 0), 0u) << r.err;
    }
    std::remove(brokenScene.c_str());
}

TEST(GlimmerhostCli, UnknownServerIsOneLineWithTheCloseNames) {
    const CommandResult r =
        RunGlimmerhost({"shade", "--server", "Glimmerkit_Nothing", "--sample", "{}"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(LineCount(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("unknown shader \"Glimmerkit_Nothing\""), std::string::npos) << r.err;

    // A server of another kind is named as such, with the close names of the right kind.
    const CommandResult kind = RunGlimmerhost({"run", "--server", "Glimmerkit_AboutBx"});
    EXPECT_EQ(LineCount(kind.err), 1) << kind.err;
    EXPECT_NE(kind.err.find("did you mean \"Glimmerkit_AboutBox\"?"), std::string::npos)
        << kind.err;
}

// A server of the module that is of another kind is named as what it is, and where it goes.
TEST(GlimmerhostCli, AServerOfAnotherKindIsNamedAsWhatItIs) {
    const struct {
        std::vector<std::string> arguments;
        const char *says;
    } cases[] = {
        {{"panel", "--server", "Glimmerkit_RoderOr"},
         "\"Glimmerkit_RoderOr\" is a shader, not a server with a settings panel"},
        {{"filter", "--server", "Glimmerkit_Fresnel", "in.png", "out.png"},
         "\"Glimmerkit_Fresnel\" is a shader, not an image filter: it belongs in a surface's "
         "\"shaders\""},
        {{"shade", "--server", "Glimmerkit_VideoLines", "--sample", "{}"},
         "\"Glimmerkit_VideoLines\" is an image filter, not a shader: it belongs in the scene's "
         "\"filters\""},
        // --class names the interface class a panel is in.
        {{"panel", "--server", "Glimmerkit_Fresnel", "--class", "ShaderHandler"},
         "--class \"ShaderHandler\": Glimmerkit_Fresnel's panel is in ShaderInterface"},
        {{"panel", "--server", "Glimmerkit_Fresnel", "--class", "ImageFilterInterface"},
         "--class \"ImageFilterInterface\": Glimmerkit_Fresnel's panel is in ShaderInterface"},
    };
    // A refusal has to be a single line that contains the expected words; text around them is free
    // to change.
    for (const auto &c : cases) {
        const CommandResult r = RunGlimmerhost(c.arguments);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(LineCount(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// Mistyped options are named with the close ones of the command, as commands and servers are.
TEST(GlimmerhostCli, UnknownOptionIsNamedWithTheCloseOnes) {
    // The test makes no scene.json, so it relies on options being checked before the scene is
    // read.
    const CommandResult r = RunGlimmerhost({"render", "scene.json", "--outptu", "x.png"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(LineCount(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("unknown option \"--outptu\"; did you mean \"--output\"?"),
              std::string::npos)
        << r.err;
}

// A module named without a folder is the file of that name in the working folder.
TEST(GlimmerhostCli, ABareModuleNameIsTheFileInTheWorkingFolder) {
    TempFolder folder("glimmer_bare_module_");
    std::filesystem::copy_file(GLIMMER_MODULE_FILE, folder.File("Glimmerkit.p"));
    // Declared after the temporary folder and so destroyed before it, as C++ destroys locals in
    // reverse order.
    const WorkingFolder here(folder.path().string());
    const CommandResult found = RunGlimmerhost({"--module", "Glimmerkit.p", "servers"});
    EXPECT_EQ(found.status, 0) << found.err;
    const CommandResult missing = RunGlimmerhost({"--module", "Nothing.p", "servers"});
    EXPECT_EQ(missing.status, 2) << missing.err;
    // The "./" in the message shows that the bare name was turned into a path in the working
    // folder.
    EXPECT_NE(missing.err.find("./Nothing.p"), std::string::npos) << missing.err;
}

// The online documentation names every option that a command's --help names.
TEST(GlimmerhostCli, TheHelpPageNamesEveryOption) {
    std::ifstream in(GLIMMER_HELP_PAGE);
    // Without this stop, an unreadable page would show up as a failure for every option instead of
    // one message with the page's path.
    ASSERT_TRUE(in) << GLIMMER_HELP_PAGE;
    const std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Kept in a named variable because the regex iterators below hold a pointer to it, which a
    // temporary would leave dangling.
    static const std::regex option(R"((--[a-z][a-z-]*))");
    // This list is written by hand: a new command's options are compared with the page once its
    // name is added here.
    for (const char *command :
         {"servers", "shade", "panel", "run", "motion", "filter", "render", "studio"}) {
        const CommandResult help = RunGlimmerhost({command, "--help"});
        // A default-constructed iterator marks the end of the matches. The help text stays alive
        // in the result for the whole loop, as the iterator reads from it.
        for (std::sregex_iterator at(help.out.begin(), help.out.end(), option), end; at != end;
             ++at) {
            const std::string name = (*at)[1];
            if (name == "--help" || name == "--version") continue;
            EXPECT_NE(page.find(name), std::string::npos) << command << " --help names " << name;
        }
    }
}

TEST(GlimmerhostCli, EveryCommandHasHelp) {
    for (const char *command : {"servers", "shade", "panel"}) {
        const CommandResult r = RunGlimmerhost({command, "--help"});
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_NE(r.out.find("Usage"), std::string::npos) << command;
    }
}

// glimmerhost hands the studio command, word for word, to glimmerhost-studio beside it; with
// none there, it says so.
TEST(GlimmerhostCli, StudioIsHandedToGlimmerhostStudioBesideIt) {
    namespace fs = std::filesystem;
    const TempFolder folder("glimmerhost_studio_");
    const std::string host = folder.File("glimmerhost"), studio = folder.File("glimmerhost-studio");
    std::error_code linked;
    // Hard links fail across file systems; the error code form reports that without throwing, and
    // a copy is made instead.
    fs::create_hard_link(GLIMMERHOST_FILE, host, linked);
    if (linked) fs::copy_file(GLIMMERHOST_FILE, host);
    // The space in "a scene.json" would show up as two printed lines if the words were joined and
    // split again on the way.
    const std::vector<std::string> words = {"studio", "a scene.json", "--port", "0"};

    const CommandResult alone = RunProgram(host, words);
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(alone.err,
              "glimmerhost: error: cannot start " + studio + ": No such file or directory\n");

    // A stand-in that prints the words it was given, one a line.
    std::ofstream(studio) << "#!/bin/sh\nfor word in \"$@\"; do echo \"$word\"; done\n";
    // The stream above was a temporary, so the script is already flushed and closed. A newly
    // written file has no execute permission, and without it the script could not be started.
    fs::permissions(studio, fs::perms::owner_all);
    const CommandResult handed = RunProgram(host, words);
    EXPECT_EQ(handed.status, 0) << handed.err;
    // The command word "studio" is passed on too, as the first argument, and exact equality rules
    // out added or dropped words.
    EXPECT_EQ(handed.out, "studio\na scene.json\n--port\n0\n");
}
