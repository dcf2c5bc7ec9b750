// Front/top/side view shader: the rendered frame as an orthographic front, top or side view,
// a window centred on a control object and as large as its scale.
#pragma once

#include <cstdint>

#include "common/text_string.h"
#include "common/vector3.h"
#include "host/module.h"

struct FTSViewInstance {
    ItemId controlItem = 0;  // first: changeID replaces it
    std::uint16_t view = 0;  // 0 front, 1 top, 2 side
    // The rendered image, taken at init.
    std::int32_t imageWidth = 0;
    std::int32_t imageHeight = 0;
    std::int32_t halfWidth = 0;
    std::int32_t halfHeight = 0;
    // The control object at the current time, taken at newTime.
    double objectPosition[3] = {0.0, 0.0, 0.0};
    double objectScale[3] = {0.0, 0.0, 0.0};
    Vector3 direction;       // the viewing direction, set by init from view
    TextString controlName;  // as stored in the scene file
};

std::int32_t ActivateFTSViewShader(std::int32_t version, HostGlobalFunc global, void *local,
                                   void *serverData);
std::int32_t ActivateFTSViewInterface(std::int32_t version, HostGlobalFunc global, void *local,
                                      void *serverData);
