// Lighter preview: a 50 x 50 swatch of a ball lit by one fixed light with the panel's default
// row, ambient settings and preview surface, on black or on checkers.
#pragma once

#include <cstdint>

#include "host/panels.h"

constexpr std::int32_t LighterPreviewSize = 50;

// The preview area's draw callback; userData is the panel's LighterPanelContext.
void DrawLighterPreview(PanelControl *area, void *userData, std::int32_t mode);
