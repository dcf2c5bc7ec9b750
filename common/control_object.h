// Filter settings that a control object can drive: the object's position along an axis, in
// scene units, is read as the percentage. Also the object's name line in stored settings,
// where the name stands in for the host's item id between sessions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/text_string.h"
#include "host/services.h"

// The component a stored axis selects (0 X, 1 Y, 2 Z); a damaged value beyond 2 acts as X.
std::size_t AxisComponent(std::uint16_t axis);

// The axis choices of a control object's panel popup, in axis order.
extern const char *const ControlAxisChoices[];

// The percentage on the axis: the control object's position (code 1) at time when item is
// set, else the constant. items must not be null when item is set.
double ControlledPercent(const ItemInfoFuncs *items, ItemId item, std::uint16_t axis,
                         double constant, double time);

// Load: the name line (at most 255 characters) becomes name, and the first object of that
// name becomes item (0 when none).
void LoadControlObject(const SceneReader *reader, TextString &name, ItemId &item);

// Save: name is refreshed to the host's name of item (kept when the host offers no item
// info) and written as one line without terminator.
void SaveControlObject(const SceneWriter *writer, TextString &name, ItemId item);
