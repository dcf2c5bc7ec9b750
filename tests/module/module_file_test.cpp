/*
 * Checks the built module from the outside, as a file on disk. nm lists its exported symbols, then
 * LoadedModule::Open reads its header and server rows, and unsuitable paths must end in a
 * LoadError whose text names the reason. The build has to define GLIMMER_MODULE_FILE and
 * GLIMMER_FIXTURE_DIR as strings.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "standin/module/module_loader.h"

namespace {
std::string Fixture(const char *name) { return std::string(GLIMMER_FIXTURE_DIR) + "/" + name; }

// Gives an empty string when popen fails. Output lines longer than the buffer arrive in pieces of
// up to 255 characters, and appending joins them again.
std::string CommandOutput(const std::string &command) {
    std::string out;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}
}  // namespace

TEST(ModuleFile, ExportsOnlyItsHeader) {
    const std::string symbols =
        CommandOutput(std::string("nm -D --defined-only ") + GLIMMER_MODULE_FILE);
    ASSERT_FALSE(symbols.empty()) << "nm printed nothing";
    // The space before the name and the line feed after it pin the whole symbol; D is nm's letter
    // for a global in initialized data.
    EXPECT_NE(symbols.find(" D _mod_descrip\n"), std::string::npos) << symbols;
    // nm prints one line per symbol, so a count of one leaves room for no second export.
    int lines = 0;
    for (char c : symbols) lines += c == '\n';
    EXPECT_EQ(lines, 1) << symbols;
}

TEST(ModuleFile, LoadsThroughTheHostsLoader) {
    const LoadedModule module = LoadedModule::Open(GLIMMER_MODULE_FILE);
    EXPECT_EQ(module.header().syncWord, 0x04121994u);
    EXPECT_EQ(module.header().headerVersion, 2u);
    EXPECT_EQ(module.header().machineCode, 0x300u);
    ASSERT_FALSE(module.rows().empty());
    for (std::size_t i = 0; i < module.rows().size(); ++i) {
        const ServerRow &row = module.rows()[i];
        EXPECT_EQ(row.row, static_cast<int>(i));
        // rfind from position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(row.serverName.rfind("Glimmerkit_", 0), 0u) << row.serverName;
    }
    // The row after the last is three zero words.
    const ServerEntry &end = module.header().servers[module.rows().size()];
    EXPECT_EQ(end.className, nullptr);
    EXPECT_EQ(end.serverName, nullptr);
    EXPECT_EQ(end.activate, nullptr);
}

TEST(ModuleFile, WrongFilesAreRefusedWithAClearError) {
    const struct {
        std::string path;
        const char *message;
    } cases[] = {
        {Fixture("fixture_bad_sync.p"), "sync word 0x12345678"},
        {Fixture("fixture_bad_version.p"), "header version 3"},
        {Fixture("fixture_no_header.p"), "no _mod_descrip"},
        {Fixture("no_such_file.p"), "cannot open module"},
    };
    for (const auto &c : cases) {
        try {
            LoadedModule::Open(c.path);
            ADD_FAILURE() << c.path << " loaded";
        } catch (const LoadError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}
