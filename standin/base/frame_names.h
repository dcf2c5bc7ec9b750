// The numbered file names of an image sequence: "in_%04d.tga" stands for in_0001.tga,
// in_0002.tga and so on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class FrameNames {
public:
    // The names a pattern stands for, or none when it holds no frame number (%d, or %Nd or
    // %0Nd: at least N digits, with zeros ahead). Throws UserError when it holds more than one.
    static std::optional<FrameNames> Parse(const std::string &pattern);

    const std::string &pattern() const { return pattern_; }
    // The name of a frame: "in_0012.tga" for 12, "in_-001.tga" for -1, as printf writes them.
    std::string Path(std::int32_t frame) const;
    // The frames whose files are in the pattern's folder, in order: every name the pattern
    // gives for a number, exactly (in_12.tga is not frame 12 of in_%04d.tga). Throws UserError
    // when the number stands in a folder's name, or the folder cannot be read.
    std::vector<std::int32_t> Existing() const;

private:
    // The frame whose name is path, if the pattern gives it for one.
    std::optional<std::int32_t> FrameOf(const std::string &path) const;

    std::string pattern_, prefix_, suffix_;
    int digits_ = 0;
};

// Frame numbers for people, runs joined: "1-4, 7, 9-10" for 1 2 3 4 7 9 10 (in any order).
std::string FrameRangesText(std::vector<std::int32_t> frames);

// The pattern with its frame number written for frame; the pattern itself when it holds none.
std::string FramePath(const std::string &pattern, std::int32_t frame);

// Whether the pattern names a different file for every frame.
bool HasFrameNumber(const std::string &pattern);
