/*
 * Counts a range's frames and throws a UsageError above the limit unless forced.
 */
#include "app/frame_guard.h"

#include "app/cli.h"

std::int64_t RequireFrameCount(std::int32_t first, std::int32_t last,
                               const std::string &framesOption, bool force) {
    // Widened before subtracting, because the distance between two 32-bit frames can overflow 32
    // bits. Both ends count: 1 to 10 gives 10.
    const std::int64_t count = std::int64_t(last) - first + 1;
    if (count <= MostFramesUnforced || force) return count;
    const std::string range = framesOption.empty() ? "the scene's frames " + std::to_string(first) +
                                                         " to " + std::to_string(last)
                                                   : "--frames " + framesOption;
    throw UsageError(range + ": " + std::to_string(count) + " frames; more than " +
                     std::to_string(MostFramesUnforced) + " need --force");
}
