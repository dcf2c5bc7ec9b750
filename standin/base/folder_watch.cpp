#include "standin/base/folder_watch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace {
long long Nanoseconds(const timespec &time) {
    return static_cast<long long>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}
}  // namespace

bool FolderWatch::Stamp::operator==(const Stamp &other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified == other.modified && changed == other.changed;
}

FolderWatch::FolderWatch(const std::vector<std::string> &folders) {
    for (const std::string &folder : folders) {
        if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) {
            folders_.push_back(folder);
        }
    }
    before_ = Files(folders_);
}

std::map<std::string, FolderWatch::Stamp> FolderWatch::Files(
    const std::vector<std::string> &folders) {
    std::map<std::string, Stamp> files;
    for (const std::string &folder : folders) {
        const std::unique_ptr<DIR, int (*)(DIR *)> listing(
            opendir(folder.empty() ? "." : folder.c_str()), closedir);
        if (!listing) continue;
        while (const dirent *entry = readdir(listing.get())) {
            const std::string path = folder + entry->d_name;
            struct stat status {};
            if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
            files[path] = {status.st_dev, status.st_ino, status.st_size,
                           Nanoseconds(status.st_mtim), Nanoseconds(status.st_ctim)};
        }
    }
    return files;
}

std::vector<std::string> FolderWatch::Written() const {
    std::vector<std::string> written;
    for (const auto &[path, stamp] : Files(folders_)) {
        const auto before = before_.find(path);
        if (before == before_.end() || !(before->second == stamp)) written.push_back(path);
    }
    return written;
}
