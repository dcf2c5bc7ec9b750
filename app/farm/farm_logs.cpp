/*
 * Follows growing log files by byte offset and turns their lines into a set of written frames and
 * a last error for each chunk. The ChunkLogs constructor notes the time and the current size of
 * each log, and Read then picks up the whole lines added since, with file times as a second
 * source. FirstUnreported and LastError answer from what Read has gathered, so they are as fresh
 * as the last Read.
 */
#include "app/farm/farm_logs.h"

#include <sys/stat.h>

#include <ctime>

#include "standin/base/files.h"

namespace {
// The whole lines of the file from offset on; offset moves past them.
std::vector<std::string> NewLines(const std::string &path, std::uint64_t &offset) {
    std::vector<std::string> lines;
    std::string text;
    try {
        text = ReadWholeFile(path);  // a task's log: small, and a regular file
    } catch (const FileError &) {
        return lines;  // not written yet
    }
    if (offset >= text.size()) return lines;
    text.erase(0, offset);
    const std::size_t end = text.rfind('\n');
    if (end == std::string::npos) return lines;
    for (std::size_t start = 0; start <= end;) {
        const std::size_t stop = text.find('\n', start);
        lines.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    // With "a\nbc\nd", end is 4: "a" and "bc" are returned, offset moves by 5, and the unfinished
    // "d" waits for a later call.
    offset += end + 1;
    return lines;
}

bool IsError(const std::string &line) { return line.rfind("glimmerhost:", 0) == 0; }
}  // namespace

std::uint64_t FileSize(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

std::int64_t FileTime(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_mtime) : -1;
}

std::string LastErrorLine(const std::string &path, std::uint64_t offset) {
    std::string last;
    for (const std::string &line : NewLines(path, offset)) {
        if (IsError(line)) last = line;
    }
    return last;
}

ChunkLogs::ChunkLogs(const FarmPlan &plan, const std::string &folder,
                     const std::vector<int> &chunks)
    : plan_(plan), started_(static_cast<std::int64_t>(std::time(nullptr))) {
    for (int k : chunks) {
        const std::string path = ChunkLog(folder, k);
        logs_.push_back({k, path, FileSize(path), ""});
    }
}

void ChunkLogs::Read() {
    for (Log &log : logs_) {
        for (const std::string &line : NewLines(log.path, log.offset)) {
            if (IsError(line)) log.lastError = line;
            for (std::int64_t f = plan_.ChunkFirst(log.chunk); f <= plan_.ChunkLast(log.chunk);
                 ++f) {
                const auto frame = static_cast<std::int32_t>(f);
                if (line == plan_.FrameFile(frame)) reported_.insert(frame);
            }
        }
        // A second's grace for file times that count whole seconds.
        for (std::int64_t f = plan_.ChunkFirst(log.chunk); f <= plan_.ChunkLast(log.chunk); ++f) {
            const auto frame = static_cast<std::int32_t>(f);
            // A missing file gives -1, which fails the test. With a start at 1000, a file time of
            // 999 counts and 998 does not.
            if (FileTime(plan_.FrameFile(frame)) >= started_ - 1) reported_.insert(frame);
        }
    }
}

// Stops at the chunk's last frame even if that one is reported, so the result is a frame of the
// chunk.
std::int32_t ChunkLogs::FirstUnreported(int k) const {
    std::int32_t frame = plan_.ChunkFirst(k);
    while (frame < plan_.ChunkLast(k) && reported_.count(frame)) ++frame;
    return frame;
}

std::string ChunkLogs::LastError(int k) const {
    for (const Log &log : logs_) {
        if (log.chunk == k) return log.lastError;
    }
    return "";
}
