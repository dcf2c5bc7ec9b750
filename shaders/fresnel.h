// Fresnel shader: one surface channel follows the viewing angle, shaped by contrast and bias
// and blended with the surface's own value.
#pragma once

#include <cstdint>

#include "host/module.h"

struct FresnelInstance {
    double glancingValue = 0.0;  // percent; a fraction between init and cleanup
    double normalValue = 100.0;
    double contrast = 0.0;
    double bias = 0.0;
    double valueRange = 0.0;  // normalValue - glancingValue, set by init
    float effect = 100.0f;
    std::uint16_t channel = 0;  // 0 diffuse, 1 luminosity, 2 specularity, 3 transparency, 4 mirror
    std::uint16_t blendMode = 0;  // 0 none, 1 high values, 2 low values, 3 in-between
    std::uint8_t limitValues = 0;
};

std::int32_t ActivateFresnelShader(std::int32_t version, HostGlobalFunc global, void *local,
                                   void *serverData);
std::int32_t ActivateFresnelInterface(std::int32_t version, HostGlobalFunc global, void *local,
                                      void *serverData);
