// The stand-in's label font: a hand-drawn bitmap font of printable ASCII in the host's narrow
// character cell, each glyph 5 pixels wide with a blank column after it, so that letters never
// touch and every digit and letter reads apart from every other at one pixel a pixel.
#pragma once

#include <cstdint>

#include "standin/panels/panels.h"

constexpr std::int32_t GlyphWidth = 5;   // inked columns; the cell is PanelCharWidth wide
constexpr std::int32_t GlyphHeight = 9;  // 7 rows to the baseline, then 2 for descenders

// Whether the glyph of a character has ink at column x, row y of its cell (0 outside the
// glyph). A character outside printable ASCII draws as a hollow box.
bool GlyphInk(unsigned char character, std::int32_t x, std::int32_t y);
