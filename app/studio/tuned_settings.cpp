/*
 * Turns a panel's controls into name and value pairs, and compares two panels by those pairs. Both
 * public functions put a control through the same test, naming and value steps, so a setting taken
 * from one panel can be compared directly with one from the other. The comparison lists the
 * earlier panel in full first, then walks the later one and keeps what has no equal there.
 */
#include "app/studio/tuned_settings.h"

#include <cmath>

#include "standin/module/records.h"

using nlohmann::ordered_json;

namespace {
bool HoldsValue(const ControlState &c) {
    return !c.label.empty() && c.kind != ControlKind::Button && c.kind != ControlKind::Area &&
           c.kind != ControlKind::Text;
}

// A float as the file writes a number: whole numbers without a fraction, others in full.
ordered_json Number(double v) {
    // The range test has to pass before the cast, since converting a double too large for 64 bits
    // is undefined. 2.0 becomes 2 and 0.5 stays as it is; NaN fails the first test and infinity
    // the second, so neither is cast.
    if (std::nearbyint(v) == v && std::fabs(v) < 1e15) return static_cast<std::int64_t>(v);
    return v;
}

ordered_json Value(const Scene &scene, const ControlState &c) {
    switch (c.kind) {
        case ControlKind::Float: return Number(c.number);
        case ControlKind::Bool: return c.integer != 0;
        case ControlKind::Rgb: return ordered_json::array({c.rgb[0], c.rgb[1], c.rgb[2]});
        case ControlKind::Edit: return BytesAsText(c.text);
        case ControlKind::Popup:
        case ControlKind::Choice:
        case ControlKind::ItemList: return ControlValueText(scene, c);
        default: return c.integer;
    }
}

std::string Name(const PanelState &panel, const ControlState &c) {
    std::string label = c.label;
    while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
    return panel.ScriptName(c, label);
}
}  // namespace

std::vector<NamedSetting> PanelSettings(const Scene &scene, const PanelState &panel) {
    std::vector<NamedSetting> settings;
    for (const auto &c : panel.controls) {
        if (HoldsValue(*c)) settings.push_back({Name(panel, *c), Value(scene, *c)});
    }
    return settings;
}

std::vector<NamedSetting> ChangedSettings(const Scene &scene, const PanelState &before,
                                          PanelState &after,
                                          const std::vector<std::string> &writtenNames) {
    const std::vector<NamedSetting> was = PanelSettings(scene, before);
    std::vector<NamedSetting> changed;
    for (const auto &c : after.controls) {
        if (!HoldsValue(*c)) continue;
        NamedSetting now{Name(after, *c), Value(scene, *c)};
        bool same = false;
        // Matching goes by name and value, not by position, so a control whose name the earlier
        // panel lacks counts as changed.
        for (const NamedSetting &old : was)
            same = same || (old.name == now.name && old.value == now.value);
        if (same) continue;
        // The file's name is put in only after the comparison, because the earlier list holds the
        // panel's own names. If several written names find this control, the last one wins.
        for (const std::string &written : writtenNames) {
            if (after.Find(written) == c.get()) now.name = written;
        }
        changed.push_back(std::move(now));
    }
    return changed;
}
