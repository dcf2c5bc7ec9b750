#include "standin/module/fresh_module.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "standin/base/files.h"

namespace fs = std::filesystem;

namespace {
// A new empty folder of this process's own under the temporary folder.
fs::path PrivateFolder() {
    std::string pattern = (fs::temp_directory_path() / "glimmerhost-module-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        throw LoadError("cannot make a folder for a fresh copy of the module under " +
                        fs::temp_directory_path().string());
    }
    return pattern;
}

// Removes the folder and what is in it when it goes out of scope, however the load ends.
struct RemovedAtEnd {
    fs::path folder;
    ~RemovedAtEnd() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};
}  // namespace

LoadedModule OpenFreshModule(const std::string &path) {
    const std::string problem = NotARegularFile(path);
    if (!problem.empty()) throw LoadError("cannot open module " + path + ": " + problem);
    const RemovedAtEnd folder{PrivateFolder()};
    const fs::path copy = folder.folder / fs::path(path).filename();
    std::error_code error;
    fs::copy_file(path, copy, error);
    if (error) {
        throw LoadError("cannot copy module " + path + " to " + copy.string() + ": " +
                        error.message());
    }
    return LoadedModule::Open(copy.string());
}
