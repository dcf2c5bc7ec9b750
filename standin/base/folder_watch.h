// The regular files of some folders as they stand now, to tell afterwards which files a piece
// of work wrote there: what a host can see of a tool that writes files itself.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

class FolderWatch {
public:
    // Takes the state of each folder's files ("" for the working folder); a folder named twice
    // is watched once, and one that cannot be listed holds no files.
    explicit FolderWatch(const std::vector<std::string> &folders);

    // The files new or changed since, each as its folder's name and the file's ("dir/a.mot"),
    // in that order.
    std::vector<std::string> Written() const;

private:
    // What changes when a file is written: its inode, size and times.
    struct Stamp {
        dev_t device;
        ino_t inode;
        off_t size;
        long long modified, changed;  // nanoseconds
        bool operator==(const Stamp &other) const;
    };
    static std::map<std::string, Stamp> Files(const std::vector<std::string> &folders);

    std::vector<std::string> folders_;
    std::map<std::string, Stamp> before_;
};
