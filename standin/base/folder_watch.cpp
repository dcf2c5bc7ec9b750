/*
 * Takes a snapshot of the regular files that share a folder and stem with the given ones, and
 * later a second one to find what differs. The constructor must fill stems_ before it calls Files,
 * which reads it. Written leaves before_ untouched, so repeated calls all compare with the time of
 * construction; a file deleted since is not reported, because only the new snapshot is walked.
 */
#include "standin/base/folder_watch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace {
std::int64_t Nanoseconds(const timespec &time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}
}  // namespace

bool FolderWatch::Stamp::operator==(const Stamp &other) const {
    // The inode and change time reveal a file replaced or rewritten with the same size and a
    // restored modification time.
    return device == other.device && inode == other.inode && size == other.size &&
           modified == other.modified && changed == other.changed;
}

namespace {
// A file name without its extension: the part before its last dot, if it has one.
std::string Stem(const std::string &name) {
    const std::size_t dot = name.rfind('.');
    // A leading dot starts no extension: ".mot" stays whole, while "a.b.scr" gives "a.b".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}
}  // namespace

FolderWatch::FolderWatch(const std::vector<std::string> &files) {
    for (const std::string &file : files) {
        const std::size_t slash = file.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : file.substr(0, slash + 1);
        const std::string stem = Stem(file.substr(folder.size()));
        std::vector<std::string> &stems = stems_[folder];
        // "f.scr" and "f.mot" in one folder share the stem "f", which is kept once.
        if (std::find(stems.begin(), stems.end(), stem) == stems.end()) stems.push_back(stem);
    }
    before_ = Files();
}

std::map<std::string, FolderWatch::Stamp> FolderWatch::Files() const {
    std::map<std::string, Stamp> files;
    for (const auto &[folder, stems] : stems_) {
        const std::unique_ptr<DIR, int (*)(DIR *)> listing(
            opendir(folder.empty() ? "." : folder.c_str()), closedir);
        if (!listing) continue;
        while (const dirent64 *entry = readdir64(listing.get())) {
            const std::string name = entry->d_name;
            if (std::find(stems.begin(), stems.end(), Stem(name)) == stems.end()) continue;
            const std::string path = folder + name;
            // The 64-bit calls: on a 32-bit system the plain ones fail on large inode numbers
            // and directory offsets.
            struct stat64 status {};
            // lstat does not follow links, so a symbolic link is left out, as is a file that
            // vanished after being listed.
            if (lstat64(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
            files[path] = {status.st_dev, status.st_ino, status.st_size,
                           Nanoseconds(status.st_mtim), Nanoseconds(status.st_ctim)};
        }
    }
    return files;
}

std::vector<std::string> FolderWatch::Written() const {
    std::vector<std::string> written;
    for (const auto &[path, stamp] : Files()) {
        const auto before = before_.find(path);
        if (before == before_.end() || !(before->second == stamp)) written.push_back(path);
    }
    return written;
}
