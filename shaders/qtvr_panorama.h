// QTVR panorama shader: the rendered frame as a 360 x 180 degree equirectangular panorama
// seen from the camera's position.
#pragma once

#include <cstdint>

#include "host/module.h"

struct QTVRInstance {
    // The rendered image and its angular steps, set by init.
    std::int32_t imageWidth = 0;
    std::int32_t imageHeight = 0;
    float degreesPerPixelX = 0.0f;
    float degreesPerPixelY = 0.0f;
    double cameraPosition[3] = {0.0, 0.0, 0.0};  // at the current time, set by newTime
};

std::int32_t ActivateQTVRPanoramaShader(std::int32_t version, HostGlobalFunc global, void *local,
                                        void *serverData);
