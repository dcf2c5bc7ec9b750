// Files named on the command line, in a scene or in answer to a tool's file request: anything
// but a regular file is refused at once, a name a tool cannot hold never reaches it, and every
// output is checked before work starts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "cli/cli_test.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {
// glimmerhost under a time limit, so that a read that blocks fails the test (status 124).
CommandResult RunLimited(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"20", GLIMMERHOST_FILE});
    return RunProgram("/usr/bin/timeout", arguments);
}

void WriteFile(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}
}  // namespace

TEST(NamedFilesCli, WhatIsNoRegularFileIsRefusedAtOnce) {
    const TempFolder folder("named_files_");
    const std::string fifo = folder.File("fifo.json");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string saved = folder.File("saved.ltr");
    WriteFile(saved, "kept");
    const struct {
        std::vector<std::string> arguments;
        std::string says;
    } cases[] = {
        {{"motion", fifo}, fifo + ": not a regular file"},
        {{"motion", "/dev/zero"}, "/dev/zero: not a regular file"},
        {{"servers", "--module", fifo}, "cannot open module " + fifo + ": not a regular file"},
        {{"servers", "--module", "/dev/zero"}, "/dev/zero: not a regular file"},
        // The module opens what a file request answers: the host hands it no FIFO or device.
        {{"panel", "--server", "Glimmerkit_Lighter", "--press", "Load", "--choose", fifo},
         "--choose " + fifo + ": not a regular file"},
        {{"panel", "--server", "Glimmerkit_Lighter", "--press", "Save", "--choose", "/dev/zero"},
         "--choose /dev/zero: not a regular file"},
        {{"run", "--server", "Glimmerkit_VistaScriptRead", "--choose", fifo},
         "--choose " + fifo + ": not a regular file"},
        {{"run", "--server", "Glimmerkit_VistaScriptRead", "--choose", folder.path().string()},
         "--choose " + folder.path().string() + ": Is a directory"},
    };
    for (const auto &c : cases) {
        const CommandResult r = RunLimited(c.arguments);
        EXPECT_EQ(r.status, 2) << c.says << "\n" << r.err;
        EXPECT_EQ(LineCount(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);  // nothing took its place
}

TEST(NamedFilesCli, NamesAToolCannotHoldNeverReachIt) {
    const TempFolder folder("named_files_");
    // The VistaPro reader's request has a 256-byte buffer: 255 characters and the NUL.
    const std::string longScript = folder.File(std::string(300, 's') + ".scr");
    const CommandResult read =
        RunLimited({"run", "--server", "Glimmerkit_VistaScriptRead", "--choose", longScript});
    EXPECT_EQ(read.status, 2) << read.err;
    EXPECT_NE(
        read.err.find("answered as cancelled: " + longScript + ": the name is " +
                      std::to_string(longScript.size()) + " bytes; the tool's buffer holds 255"),
        std::string::npos)
        << read.err;

    // The VistaPro writer writes beside the scene's file: a name past 255 bytes would be cut
    // and the script written elsewhere.
    const std::string scene = folder.File("long.json");
    WriteFile(scene, R"({"scene": {"file": ")" + std::string(300, 'e') + R"(.lws"}})");
    const CommandResult write =
        RunLimited({"run", scene, "--server", "Glimmerkit_VistaScriptWrite"});
    EXPECT_EQ(write.status, 2) << write.err;
    EXPECT_EQ(LineCount(write.err), 1) << write.err;
    EXPECT_NE(write.err.find(scene + ": scene.file: "), std::string::npos) << write.err;
    EXPECT_NE(write.err.find("a tool holds names of at most 255"), std::string::npos) << write.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(NamedFilesCli, LoadingAFileThatIsNotThereIsNamed) {
    const TempFolder folder("named_files_");
    const std::string missing = folder.File("missing.ltr");
    const CommandResult r = RunLimited(
        {"panel", "--server", "Glimmerkit_Lighter", "--press", "Load", "--choose", missing});
    // The panel goes on with every row at its defaults, and the host says why.
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(nlohmann::json::parse(r.out)["accepted"].get<bool>());
    EXPECT_NE(r.err.find("Glimmerkit_Lighter: the file request answered " + missing +
                         ", which does not exist"),
              std::string::npos)
        << r.err;
}

TEST(NamedFilesCli, EveryFramesOutputIsCheckedBeforeTheFirstIsRendered) {
    const TempFolder folder("named_files_");
    const std::string scene = folder.File("plain.json");
    WriteFile(scene, R"({"scene": {"width": 4, "height": 4}})");
    fs::create_directory(folder.path() / "f0");  // f1/ is missing
    const CommandResult r =
        RunLimited({"render", scene, "-o", folder.File("f%d/x.png"), "--frames", "0-1", "--quiet"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(folder.File("f1/x.png")), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(folder.path() / "f0"));
}
