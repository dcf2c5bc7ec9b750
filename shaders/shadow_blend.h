// Shadow blend shader: replaces a surface's lighting with a blend of its colour towards a
// shadow colour where the scene's lights reaching it from the front are weak.
#pragma once

#include <cstdint>

#include "host/module.h"

struct ShadowBlendInstance {
    float matchingIntensity = 100.0f;           // percent of light that counts as fully lit
    float minimumBrightness = 25.0f;            // percent of the colour kept without any light
    float shadowColor[3] = {0.0f, 0.0f, 0.0f};  // 0 ... 255; 0 ... 1 between init and cleanup
};

std::int32_t ActivateShadowBlendShader(std::int32_t version, HostGlobalFunc global, void *local,
                                       void *serverData);
std::int32_t ActivateShadowBlendInterface(std::int32_t version, HostGlobalFunc global, void *local,
                                          void *serverData);
