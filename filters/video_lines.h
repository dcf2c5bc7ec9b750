// Video lines filter: bright and dark bands over every frame like a video picture's scan
// lines; hard or soft (triangle waves), horizontal or vertical, optionally inverted.
#pragma once

#include <cstdint>

#include "host/module.h"

// lineOptions bits; others survive load, save and the panel without effect.
enum : std::uint16_t {
    VideoLinesInvert = 1,
    VideoLinesSoft = 2,
    VideoLinesVertical = 4,
};

struct VideoLinesInstance {
    std::uint16_t lineFrequency = 1;  // band width or wave period in pixels; never 0
    std::uint16_t brightVariance = 0;
    std::uint16_t darkVariance = 25;
    std::uint16_t lineOptions = 0;
};

std::int32_t ActivateVideoLinesFilter(std::int32_t version, HostGlobalFunc global, void *local,
                                      void *serverData);
std::int32_t ActivateVideoLinesInterface(std::int32_t version, HostGlobalFunc global, void *local,
                                         void *serverData);
