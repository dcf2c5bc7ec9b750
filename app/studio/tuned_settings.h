// A tool tuned in its panel, said the way a scene file's "settings" say it: by the labels of
// the panel, only the values that OK changed.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "standin/panels/panels.h"
#include "standin/scene/scene.h"

// A control's value under the name a scene file gives it.
struct NamedSetting {
    std::string name;
    nlohmann::ordered_json value;
};

// The panel's values by name: each control that holds one (buttons, areas and text aside),
// under its label without the closing colon (LABEL[N] for a repeated label): a number, a
// check box as true or false, a list's entry and an item by name, a colour as [R, G, B].
std::vector<NamedSetting> PanelSettings(const Scene &scene, const PanelState &panel);

// The settings whose values differ between the panel before and after (panels of one tool),
// each under the name that the tool's settings in the file already give its control (a name
// the panel finds it by) when they give it one, else under its own.
std::vector<NamedSetting> ChangedSettings(const Scene &scene, const PanelState &before,
                                          PanelState &after,
                                          const std::vector<std::string> &writtenNames);
