// The regular files named like some given files (the same folder and name, any extension) as
// they stand now, to tell afterwards which of them a piece of work wrote: what a host can see
// of a tool that writes files itself, without taking another program's files in the same
// folder for the tool's.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class FolderWatch {
public:
    // Takes the state of the files named like each given one: "dir/f.scr" watches dir/f.scr,
    // dir/f.mot and any other dir/f.EXT (a name without a folder is the working folder's). A
    // folder that cannot be listed holds no files.
    explicit FolderWatch(const std::vector<std::string> &files);

    // The files new or changed since, each as its folder's name and the file's ("dir/a.mot"),
    // in that order.
    std::vector<std::string> Written() const;

private:
    // What changes when a file is written: its inode, size and times.
    struct Stamp {
        std::uint64_t device, inode;
        std::int64_t size;
        std::int64_t modified, changed;  // nanoseconds
        bool operator==(const Stamp &other) const;
    };
    std::map<std::string, Stamp> Files() const;

    // Folders ("" for the working one) with the names without extension watched in each.
    std::map<std::string, std::vector<std::string>> stems_;
    std::map<std::string, Stamp> before_;
};
