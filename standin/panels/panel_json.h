// The one JSON form of what the host shows: a panel and its controls, the host's messages, and
// records as printed. glimmerhost prints it and the studio's page draws from it, by control
// type.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "standin/panels/panels.h"
#include "standin/scene/scene.h"

// Records as printed: each byte as the character of the same code point.
nlohmann::json RecordsJson(const std::vector<std::string> &records);

// A control's value as the user sees it (an item list by the item's name, a button none).
nlohmann::json ControlValueJson(const Scene &scene, const ControlState &control);

// A control: type, label, place and size, value; and what its field offers: a popup's
// choices, a slider's range, an item list's items.
nlohmann::json ControlJson(const Scene &scene, const ControlState &control);

// A panel: its title and controls.
nlohmann::json PanelJson(const Scene &scene, const PanelState &panel);
