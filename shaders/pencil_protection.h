// Pencil protection shader: keeps the pencil shader's lines off a surface by blanking the
// scratch record of every pixel where the surface is sampled. The sample stays untouched.
#pragma once

#include <cstdint>

#include "host/module.h"

struct PencilProtectionInstance {
    std::int32_t frameWidth = 0;  // the rendered image size, set by init
    std::int32_t frameHeight = 0;
};

std::int32_t ActivatePencilProtectionShader(std::int32_t version, HostGlobalFunc global,
                                            void *local, void *serverData);
