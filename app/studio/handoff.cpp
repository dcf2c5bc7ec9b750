// The studio command in glimmerhost: handed over to glimmerhost-studio beside it.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "app/studio_launch.h"
#include "standin/base/files.h"
#include "standin/module/module_loader.h"

namespace {
// This process's command line as it was started, word by word.
std::vector<std::string> OwnCommandLine() {
    const std::string text = ReadWholeFile("/proc/self/cmdline");
    std::vector<std::string> words;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\0', start);
        words.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return words;
}
}  // namespace

void RunStudio(const SessionOptions &, const std::string &, int) {
    // The same folder as glimmerhost's own, as the module's default path has it.
    const std::string studio = FolderOf(DefaultModulePath()) + "glimmerhost-studio";
    std::vector<std::string> words = OwnCommandLine();
    if (words.empty()) throw std::runtime_error("cannot read glimmerhost's command line");
    words.front() = studio;
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(studio.c_str(), argv.data());
    throw std::runtime_error("cannot start " + studio + ": " + std::strerror(errno));
}
