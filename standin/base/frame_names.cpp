/*
 * Turns a pattern with one frame number into file names and back. Parse splits the pattern around
 * the number into prefix and suffix, Path joins them around a padded number, and FrameOf reverses
 * that, using Path to confirm its answer. Existing runs FrameOf over one folder's entries, and the
 * free functions at the end parse their pattern afresh on each call.
 */
#include "standin/base/frame_names.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <system_error>

#include "standin/base/files.h"
#include "standin/base/user_error.h"

std::optional<FrameNames> FrameNames::Parse(const std::string &pattern) {
    // The width is at most one digit, so "%12d" is no frame number. The second group holds the
    // width: "4" for "%04d", nothing for "%d".
    static const std::regex number(R"(%(0?)([1-9]?)d)");
    std::smatch match;
    if (!std::regex_search(pattern, match, number)) return std::nullopt;
    const std::string suffix = match.suffix().str();
    if (std::regex_search(suffix, number)) {
        throw UserError(pattern + ": more than one frame number (%04d) in the name");
    }
    FrameNames names;
    names.pattern_ = pattern;
    names.prefix_ = match.prefix().str();
    names.suffix_ = suffix;
    names.digits_ = match[2].length() > 0 ? std::stoi(match[2].str()) : 0;
    return names;
}

std::string FrameNames::Path(std::int32_t frame) const {
    char digits[32];
    // A width of 0 adds no padding. With a width of at most 9 and at most 11 characters for a
    // 32-bit number, the buffer suffices.
    std::snprintf(digits, sizeof digits, "%0*d", digits_, static_cast<int>(frame));
    return prefix_ + digits + suffix_;
}

std::optional<std::int32_t> FrameNames::FrameOf(const std::string &path) const {
    // The middle of the name is a number that the pattern writes back as the same name.
    if (path.size() <= prefix_.size() + suffix_.size() || path.rfind(prefix_, 0) != 0 ||
        path.compare(path.size() - suffix_.size(), suffix_.size(), suffix_) != 0) {
        return std::nullopt;
    }
    const std::string middle =
        path.substr(prefix_.size(), path.size() - prefix_.size() - suffix_.size());
    // strtoll would also accept leading spaces or a plus sign, which are ruled out here.
    if (middle.find_first_not_of("-0123456789") != std::string::npos) return std::nullopt;
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(middle.c_str(), &end, 10);
    // A middle such as "1-2" stops the parse at the second sign and is refused; the range test
    // makes the cast exact.
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    const auto frame = static_cast<std::int32_t>(value);
    // Writing the number back rejects other spellings: under "%04d", "00012" parses as 12 but is
    // written "0012".
    if (Path(frame) != path) return std::nullopt;
    return frame;
}

std::vector<std::int32_t> FrameNames::Existing() const {
    namespace fs = std::filesystem;
    if (suffix_.find('/') != std::string::npos) {
        throw UserError(pattern_ +
                        ": the frame number is in a folder's name; name the frames "
                        "with --frames");
    }
    const std::string folder = FolderOf(prefix_);
    std::vector<std::int32_t> frames;
    std::error_code error;
    for (fs::directory_iterator entry(folder.empty() ? "." : folder, error), last;
         !error && entry != last; entry.increment(error)) {
        // The folder is put back as the pattern spells it, because the iterator's own path would
        // begin with "./" for the working folder and never match the prefix.
        const std::optional<std::int32_t> frame =
            FrameOf(folder + entry->path().filename().string());
        if (frame) frames.push_back(*frame);
    }
    // Covers both a failed opening and a failed step, since either ends the loop with error set.
    if (error) {
        throw UserError(pattern_ + ": cannot read the folder " + (folder.empty() ? "." : folder) +
                        ": " + error.message());
    }
    std::sort(frames.begin(), frames.end());
    return frames;
}

std::string FrameRangesText(std::vector<std::int32_t> frames) {
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    std::string text;
    for (std::size_t first = 0; first < frames.size();) {
        // The run from first to last, each one more than the one before.
        std::size_t last = first;
        // The sum is made in 64 bits, so it cannot overflow at the largest frame number. For 1 2 3
        // 7, the first run stops at 3 because 7 is not 4.
        while (last + 1 < frames.size() && std::int64_t(frames[last + 1]) == frames[last] + 1LL) {
            ++last;
        }
        if (!text.empty()) text += ", ";
        text += std::to_string(frames[first]);
        if (last > first) text += "-" + std::to_string(frames[last]);
        first = last + 1;
    }
    return text;
}

std::string FramePath(const std::string &pattern, std::int32_t frame) {
    const std::optional<FrameNames> names = FrameNames::Parse(pattern);
    return names ? names->Path(frame) : pattern;
}

bool HasFrameNumber(const std::string &pattern) { return FrameNames::Parse(pattern).has_value(); }
