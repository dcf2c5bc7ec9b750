// Pencil shader, surface pass: for every sample it measures how far one surface channel falls
// below a nominal value, leaves that variation with the tool's colours and switches in the
// pixel's record of the scratch block (shaders/pencil_scratch.h), and sets the channel to the
// nominal value.
#pragma once

#include <cstdint>

#include "host/module.h"

struct PencilSurfaceInstance {
    float nominalValue = 1.0f;  // fractions; the panel shows percentages
    float scratchContrast = 0.0f;
    float brightnessBias = 0.0f;
    float imageContrast = 0.0f;
    std::int32_t frameWidth = 640;  // set by init
    std::int32_t frameHeight = 480;
    std::int32_t controlChannel = 1;  // 0 luminosity, 1 diffuse, 2 specular, 3 mirror, 4 transp.
    std::uint8_t absoluteVariation = 0;
    std::uint8_t brightColoredLines = 0;
    std::uint8_t reservedFlag = 0;  // stored and loaded, never used
    std::uint8_t linesInHighlights = 0;
    std::uint8_t alternateContrast = 0;
    std::uint8_t lowlightLineColor[3] = {0, 0, 0};
    std::uint8_t highlightLineColor[3] = {0, 0, 0};
    std::uint8_t lowlightAmbientColor[3] = {0, 0, 0};
    std::uint8_t highlightAmbientColor[3] = {0, 0, 0};
};

std::int32_t ActivatePencilSurfaceShader(std::int32_t version, HostGlobalFunc global, void *local,
                                         void *serverData);
std::int32_t ActivatePencilSurfaceInterface(std::int32_t version, HostGlobalFunc global,
                                            void *local, void *serverData);
