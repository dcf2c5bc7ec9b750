// A picture of a headless panel as a person would see it: each control's label and value at
// its position, the lines and texts the panel's draw callback drew, and the pixels painted
// into its areas, written as a PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standin/panels/panels.h"
#include "standin/scene/scene.h"

// The panel drawn into 8-bit RGB pixels (a title band on top), one canvas pixel per pixel.
struct PanelPicture {
    std::int32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3

    // The colour at canvas coordinates of the panel (the title band is above y 0).
    std::uint32_t At(std::int32_t x, std::int32_t y) const;
};

constexpr std::int32_t SnapshotTitleHeight = 20;
constexpr std::int32_t SnapshotScale = 2;  // the PNG shows every canvas pixel as 2 x 2

// Where a control's field is drawn, in the panel's coordinates: a button's face, an area's
// frame, a check box, the box a value is shown in (a colour's without its swatch).
ControlBox FieldBox(const ControlState &c);

PanelPicture DrawPanelPicture(const PanelState &panel, const Scene &scene);

// Writes the picture, scaled by SnapshotScale, to a PNG file, whole or not at all; throws
// ImageError when it cannot.
void WritePanelSnapshot(const PanelState &panel, const Scene &scene, const std::string &path);
