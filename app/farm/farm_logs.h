// What the tasks of a farm job report in their logs: glimmerhost prints the name of every
// frame it has written, and its error as its last "glimmerhost:" line.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/farm/farm_plan.h"

// Follows the logs of some chunks from where they stood when it started (a requeued task, or
// an earlier job of the same folder, appends to the same log). A frame whose file was put in
// place since then counts as reported too, for a command that does not name what it wrote.
class ChunkLogs {
public:
    ChunkLogs(const FarmPlan &plan, const std::string &folder, const std::vector<int> &chunks);

    // Reads what the logs gained since the last call; the frames they name as written.
    void Read();
    const std::set<std::int32_t> &Reported() const { return reported_; }
    // The first frame of the chunk that its log has not reported written.
    std::int32_t FirstUnreported(int k) const;
    // The chunk's last error line since the start, "" for none.
    std::string LastError(int k) const;

private:
    struct Log {
        int chunk;
        std::string path;
        std::uint64_t offset;  // bytes read so far
        std::string lastError;
    };
    const FarmPlan &plan_;
    std::int64_t started_;  // when it started, in seconds since 1970
    std::vector<Log> logs_;
    std::set<std::int32_t> reported_;
};

// The last line of the file that glimmerhost wrote as its error ("glimmerhost: ..."), from
// `offset` on; "" for none.
std::string LastErrorLine(const std::string &path, std::uint64_t offset = 0);

// The file's size, 0 when it does not exist.
std::uint64_t FileSize(const std::string &path);
// When the file was last written, in seconds since 1970; -1 when it does not exist.
std::int64_t FileTime(const std::string &path);
