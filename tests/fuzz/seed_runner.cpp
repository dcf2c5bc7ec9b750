// A fuzz target's entry point run once over each seed, without the fuzzer, so that the seeds
// run in every build and under Valgrind: the files named, and every file in the folders named.
// A folder that is absent is skipped (status 77 when nothing else ran), except under CI.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace fs = std::filesystem;

namespace {
void RunSeed(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
}
}  // namespace

int main(int argc, char **argv) {
    const char *ci = std::getenv("CI");
    const bool underCi = ci && std::string(ci) == "true";
    int seeds = 0, absent = 0;
    for (int i = 1; i < argc; ++i) {
        const fs::path path = argv[i];
        std::error_code error;
        if (!fs::exists(path, error)) {
            std::printf("%s is absent%s\n", argv[i], underCi ? "" : ": skipped");
            ++absent;
            continue;
        }
        std::vector<fs::path> files;
        if (fs::is_directory(path)) {
            for (const auto &entry : fs::directory_iterator(path)) files.push_back(entry.path());
        } else {
            files.push_back(path);
        }
        std::sort(files.begin(), files.end());
        for (const fs::path &file : files) {
            RunSeed(file);
            ++seeds;
        }
    }
    std::printf("%d seeds run\n", seeds);
    if (absent > 0 && underCi) return 1;
    return seeds == 0 ? 77 : 0;
}
