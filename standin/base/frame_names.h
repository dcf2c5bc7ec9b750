// Names of numbered frames: "out/f%04d.png" stands for out/f0000.png, out/f0001.png, ...
#pragma once

#include <cstdint>
#include <string>

// The pattern with its first %d (or %0Nd) replaced by the frame number; the pattern itself
// when it holds none.
std::string FramePath(const std::string &pattern, std::int32_t frame);

// Whether the pattern names a different file for every frame.
bool HasFrameNumber(const std::string &pattern);
