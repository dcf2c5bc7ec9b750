// The guard of commands that work through a range of frames: a typing slip in a range, or a
// scene whose range spans millions of frames, must not start millions of frames without a word.
#pragma once

#include <cstdint>
#include <string>

// A range of more frames than this needs --force.
constexpr std::int64_t MostFramesUnforced = 10000;

// The number of frames from first to last; throws a UsageError for more than
// MostFramesUnforced without force. The error names where the range came from: --frames as
// given (framesOption), or the scene's own range when framesOption is empty.
std::int64_t RequireFrameCount(std::int32_t first, std::int32_t last,
                               const std::string &framesOption, bool force);
