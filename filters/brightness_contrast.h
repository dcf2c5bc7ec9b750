// Brightness/contrast filter: every frame's colours brightened and contrasted by constant
// percentages, or by control objects' positions along an axis.
#pragma once

#include <cstdint>

#include "common/text_string.h"
#include "host/module.h"

struct BrightnessContrastInstance {
    TextString brightnessObjectName;  // cache of the objects' names, refreshed by save
    TextString contrastObjectName;
    ItemId brightnessItem = 0;
    ItemId contrastItem = 0;
    std::uint16_t brightnessAxis = 0;  // 0 X, 1 Y, 2 Z
    std::uint16_t contrastAxis = 0;
    float brightnessValue = 0.0f;  // percent, used without a brightness control object
    float contrastValue = 0.0f;    // percent, used without a contrast control object
};

std::int32_t ActivateBrightnessContrastFilter(std::int32_t version, HostGlobalFunc global,
                                              void *local, void *serverData);
std::int32_t ActivateBrightnessContrastInterface(std::int32_t version, HostGlobalFunc global,
                                                 void *local, void *serverData);
