// A panel as the page shows it: the host's picture of it (the module's own drawing
// included), with the page's fields laid over the boxes the picture draws them in.
#pragma once

#include <nlohmann/json.hpp>

#include "standin/panels/panels.h"
#include "standin/scene/scene.h"

// The panel's JSON (title and controls) with its size, each control's field box, and
// "picture": the panel drawn below its title band, as a PNG data URL.
nlohmann::json PanelView(const Scene &scene, const PanelState &panel);
