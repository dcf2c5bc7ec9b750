// Every file the host reads is opened in one place (RegularFile), which refuses what is not a
// regular file before a byte is read. This scans the host's sources for any other call that
// opens a file by name, so that a new reader cannot go around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace {
const std::string SourceRoot = std::string(GLIMMER_TEST_DATA) + "/../../";

// Calls that open a file by its name.
const std::regex OpeningCall(
    R"((^|[^A-Za-z0-9_])(open|open64|openat|fopen|freopen|popen|dlopen)\s*\()"
    R"(|std::(i|o)?fstream|aiImportFile|\.ReadFile\s*\(|stbi_load|stbi_write_\w+\s*\()");

// The places allowed to open files, and why.
const std::set<std::pair<std::string, std::string>> Allowed = {
    {"standin/base/files.cpp", "open("},                 // RegularFile itself; the working folder
    {"standin/base/output_file.cpp", "open("},           // writes: a FIFO or device output
    {"standin/module/module_loader.cpp", "dlopen("},     // after RegularFile has checked the file
    {"standin/render/assimp_reader.cpp", ".ReadFile("},  // Assimp, through its IO system
};

// The call a line makes, in the spelling of Allowed ("open(", "dlopen(", ".ReadFile(").
std::string CallName(const std::smatch &match) {
    std::string call = match.str(0);
    // The character before the name, which the pattern takes to see where the name begins.
    if (!call.empty() && !std::isalnum(static_cast<unsigned char>(call[0])) && call[0] != '.') {
        call.erase(0, 1);
    }
    call.erase(std::remove_if(call.begin(), call.end(),
                              [](unsigned char c) { return std::isspace(c) != 0; }),
               call.end());
    return call;
}
}  // namespace

TEST(FileOpens, NoneOutsideTheOnePlace) {
    std::vector<std::string> found;
    for (const char *folder : {"standin", "app"}) {
        for (const auto &entry :
             std::filesystem::recursive_directory_iterator(SourceRoot + folder)) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".cpp" && extension != ".h") continue;
            const std::string name =
                std::filesystem::relative(entry.path(), SourceRoot).generic_string();
            std::ifstream source(entry.path());
            std::string line;
            for (int number = 1; std::getline(source, line); ++number) {
                const std::string code = line.substr(0, line.find("//"));
                std::smatch match;
                if (!std::regex_search(code, match, OpeningCall)) continue;
                if (Allowed.count({name, CallName(match)})) continue;
                found.push_back(name + ":" + std::to_string(number) + ": " + line);
            }
        }
    }
    EXPECT_TRUE(found.empty()) << "files opened outside RegularFile:\n"
                               << testing::PrintToString(found);
}

TEST(FileOpens, TheScanSeesEachKindOfCall) {
    // Lines as a new reader might write them, each of which the scan must catch.
    for (const std::string line :
         {"FILE *f = fopen(path.c_str(), \"rb\");", "std::ifstream in(path);",
          "int fd = ::open(path.c_str(), O_RDONLY);", "void *h = dlopen(p, RTLD_NOW);",
          "const aiScene *s = aiImportFile(p, 0);", "importer.ReadFile(path, 0);",
          "unsigned char *p = stbi_load(name, &w, &h, &n, 4);"}) {
        EXPECT_TRUE(std::regex_search(line, OpeningCall)) << line;
    }
    for (const std::string line : {"opendir(folder)", "ReopenPanel(panel)", "isOpen(x)"}) {
        EXPECT_FALSE(std::regex_search(line, OpeningCall)) << line;
    }
}
