// Pencil shader, image pass: after the frame it turns the surface pass's scratch records into
// ambient colours and pencil lines over the rendered image, then clears the block for the
// next frame. Without a block the image passes through unchanged.
#pragma once

#include <cstdint>

#include "host/module.h"

struct PencilFilterInstance {
    std::uint16_t backgroundColor[3] = {255, 255, 255};  // only the low bytes are used
    std::uint8_t solidBackground = 0;
};

// Lets the image pass run at most `maxLanes` pixels at once on the vector unit (8, 4, or 0 for
// one at a time), within what the processor has; it takes the widest by default. For tests.
void UsePencilLanes(int maxLanes);

std::int32_t ActivatePencilFilter(std::int32_t version, HostGlobalFunc global, void *local,
                                  void *serverData);
std::int32_t ActivatePencilFilterInterface(std::int32_t version, HostGlobalFunc global, void *local,
                                           void *serverData);
