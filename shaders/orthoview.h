// Orthographic view shaders (RoderOr and RoderOr with alpha): each sample shows what a ray
// from it, straight into the surface, sees; the alpha variant is transparent where that ray
// meets nothing.
#pragma once

#include <cstdint>

#include "host/module.h"

// No settings: a placeholder so that the host holds a non-null instance.
struct RoderOrInstance {
    std::uint8_t placeholder = 0;
};

std::int32_t ActivateRoderOrShader(std::int32_t version, HostGlobalFunc global, void *local,
                                   void *serverData);
std::int32_t ActivateRoderOrAlphaShader(std::int32_t version, HostGlobalFunc global, void *local,
                                        void *serverData);
