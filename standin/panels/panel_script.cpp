// The panel script: the user's part of a panel played from the command line — controls found
// by label, values read as the user types them, buttons pressed, the panel cancelled.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "standin/panels/panels.h"
#include "standin/scene/scene.h"

namespace {
// "A", "B", "C" as one line.
std::string Quoted(const std::vector<std::string> &names) {
    std::string line;
    for (const std::string &name : names) line += (line.empty() ? "\"" : ", \"") + name + "\"";
    return line;
}

// A whole 32-bit number from low to high; false when the text is anything else.
bool ParseInteger(const std::string &text, long low, long high, std::int32_t &out) {
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end || errno || v < low || v > high) return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

// "R,G,B" of 32-bit numbers.
bool ParseRgb(const std::string &text, std::int32_t out[3]) {
    std::int32_t rgb[3];
    const char *p = text.c_str();
    for (int i = 0; i < 3; ++i) {
        char *end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p || v < -2147483647L || v > 2147483647L) return false;
        rgb[i] = static_cast<std::int32_t>(v);
        p = end;
        if (i < 2) {
            if (*p != ',') return false;
            ++p;
        }
    }
    if (*p) return false;
    std::copy(rgb, rgb + 3, out);
    return true;
}

// Reads a control's value as the user types it; false when it cannot be read.
bool ParseValue(const Scene &scene, ControlState &c, const std::string &text) {
    constexpr long Lowest = -2147483647L - 1, Highest = 2147483647L;
    switch (c.kind) {
        case ControlKind::Float: {
            char *end = nullptr;
            errno = 0;
            const double v = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end || errno || !std::isfinite(v)) return false;
            // The module keeps a float control's value in single precision.
            if (std::fabs(v) > std::numeric_limits<float>::max()) return false;
            c.number = v;
            return true;
        }
        case ControlKind::Edit: c.text = text; return true;
        case ControlKind::Rgb: return ParseRgb(text, c.rgb);
        case ControlKind::ItemList: {
            if (text.empty() || text == "(none)") {
                c.integer = 0;
                return true;
            }
            const SceneItem *item = scene.FindByName(c.desc.itemKind, text);
            if (!item) return false;
            c.integer = static_cast<std::int32_t>(item->id);
            return true;
        }
        case ControlKind::Popup:
        case ControlKind::Choice:
            // An entry's name, or its index: a list holds only the indexes of its entries.
            for (std::size_t i = 0; i < c.choices.size(); ++i) {
                if (c.choices[i] == text) {
                    c.integer = static_cast<std::int32_t>(i);
                    return true;
                }
            }
            return ParseInteger(text, 0, static_cast<long>(c.choices.size()) - 1, c.integer);
        case ControlKind::Button:
        case ControlKind::Area:
        case ControlKind::Text: return false;
        case ControlKind::Slider:
            // Moved to its nearest end, as the slider itself would be.
            if (!ParseInteger(text, Lowest, Highest, c.integer)) return false;
            c.integer = std::clamp(c.integer, c.desc.minimum, c.desc.maximum);
            return true;
        case ControlKind::Number:
            // Any 32-bit number reaches the module, which keeps its own limits.
            return ParseInteger(text, Lowest, Highest, c.integer);
        case ControlKind::Bool: {
            // On or off by any of the usual words; a number reaches the module as it is, which
            // reads any but 0 as on.
            const std::string word = LooseLabel(text);
            if (word == "true" || word == "on" || word == "yes") {
                c.integer = 1;
                return true;
            }
            if (word == "false" || word == "off" || word == "no") {
                c.integer = 0;
                return true;
            }
            return ParseInteger(text, Lowest, Highest, c.integer);
        }
    }
    return false;
}

// The names of the scene's items of a kind, as an item list offers them.
std::string ItemsHint(const Scene &scene, std::int32_t kind) {
    static const char *const kinds[] = {"objects", "lights", "cameras"};
    const char *what = kind >= 0 && kind < 3 ? kinds[kind] : "items";
    std::vector<std::string> names;
    for (const SceneItem &item : scene.Items(kind)) names.push_back(item.name);
    if (names.empty()) return std::string(" (the scene has no ") + what + "; (none) clears it)";
    return std::string(" (the scene's ") + what + ": " + Quoted(names) + "; (none) clears it)";
}

// What a control takes, for the message when a value does not fit.
std::string ValuesHint(const Scene &scene, const ControlState &c) {
    switch (c.kind) {
        case ControlKind::ItemList: return ItemsHint(scene, c.desc.itemKind);
        case ControlKind::Float: return " (a number from -3.40282e+38 to 3.40282e+38)";
        case ControlKind::Bool: return " (on or off: 1, 0, true, false, on, off, yes, no)";
        case ControlKind::Rgb: return " (R,G,B)";
        case ControlKind::Popup:
        case ControlKind::Choice:
            if (c.choices.empty()) return "";
            return " (" + Quoted(c.choices) + ", or 0 to " + std::to_string(c.choices.size() - 1) +
                   ")";
        default: return "";
    }
}
}  // namespace

bool PlayScript(const Scene &scene, PanelState &panel, const std::vector<PanelAction> &script) {
    const PanelId id = reinterpret_cast<PanelId>(&panel);
    for (const PanelAction &action : script) {
        if (action.kind == PanelAction::Kind::Cancel) return false;
        if (action.ifPresent && !panel.Find(action.label)) continue;
        ControlState *c = panel.Find(action.label, &panel.scriptError);
        if (!c) return false;
        if (action.kind == PanelAction::Kind::Set && !ParseValue(scene, *c, action.value)) {
            panel.scriptError = "\"" + action.value + "\" is not a value for the " + c->type +
                                " \"" + c->label + "\"" + ValuesHint(scene, *c);
            return false;
        }
        if (action.kind == PanelAction::Kind::Press && c->kind != ControlKind::Button &&
            c->kind != ControlKind::Area) {
            panel.scriptError = "\"" + c->label + "\" is not a button or an area";
            return false;
        }
        // The user's change reaches the control's event callback, then the panel's.
        if (c->eventCallback) c->eventCallback(&c->handle, c->userData);
        if (panel.secondCallback) panel.secondCallback(id, panel.userData);
    }
    return true;
}

bool ParseSetAction(const std::string &text, PanelAction &action) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) return false;
    action.kind = PanelAction::Kind::Set;
    action.label = text.substr(0, equals);
    action.value = text.substr(equals + 1);
    return true;
}

std::string LooseLabel(const std::string &label) {
    std::string loose = label;
    const auto trim = [&loose] {
        const std::size_t first = loose.find_first_not_of(" \t");
        const std::size_t last = loose.find_last_not_of(" \t");
        loose = first == std::string::npos ? "" : loose.substr(first, last - first + 1);
    };
    // "Line frequency (pixels): " as "line frequency": the colon, then a unit in parentheses.
    trim();
    if (!loose.empty() && loose.back() == ':') loose.pop_back();
    trim();
    const std::size_t open = loose.rfind('(');
    if (open != std::string::npos && open > 0 && !loose.empty() && loose.back() == ')') {
        loose.erase(open);
        trim();
    }
    for (char &c : loose) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return loose;
}

namespace {
// A script's name for a control: its label, with "[N]" (from 1) picking one of a repeated
// label; no index (0) when the name has none.
struct LabelName {
    std::string label;
    std::size_t index = 0;
};

LabelName ParseLabelName(const std::string &text) {
    const std::size_t open = text.rfind('[');
    if (open == std::string::npos || text.back() != ']' || open + 2 >= text.size()) {
        return {text, 0};
    }
    const std::string digits = text.substr(open + 1, text.size() - open - 2);
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 5 ||
        std::stoul(digits) == 0) {
        return {text, 0};
    }
    return {text.substr(0, open), std::stoul(digits)};
}

// The panel's labels as a script names them, each once.
std::vector<std::string> ScriptNames(const PanelState &panel) {
    std::vector<std::string> names;
    for (const auto &c : panel.controls) {
        if (c->label.empty()) continue;
        const std::string name = panel.ScriptName(*c);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}
}  // namespace

ControlState *PanelState::Find(const std::string &labelWithIndex, std::string *problem) {
    const LabelName name = ParseLabelName(labelWithIndex);
    // The label exactly as shown, else loosely; a loose name must fit one label only.
    std::vector<ControlState *> exact, loose;
    std::vector<std::string> looseLabels;
    const std::string looseWanted = LooseLabel(name.label);
    for (const auto &c : controls) {
        if (c->label == name.label) exact.push_back(c.get());
        if (LooseLabel(c->label) != looseWanted) continue;
        loose.push_back(c.get());
        if (std::find(looseLabels.begin(), looseLabels.end(), c->label) == looseLabels.end())
            looseLabels.push_back(c->label);
    }
    const std::vector<ControlState *> &fits = exact.empty() ? loose : exact;
    const auto fail = [problem](const std::string &why) -> ControlState * {
        if (problem) *problem = why;
        return nullptr;
    };
    if (exact.empty() && looseLabels.size() > 1) {
        return fail("\"" + name.label + "\" fits several controls: " + Quoted(looseLabels));
    }
    // A repeated label needs its index: the first of several is no safer a guess than another.
    if (name.index == 0 && fits.size() > 1) {
        std::vector<std::string> indexed;
        for (std::size_t i = 1; i <= fits.size(); ++i) {
            indexed.push_back(fits.front()->label + "[" + std::to_string(i) + "]");
        }
        return fail("\"" + name.label + "\" names " + std::to_string(fits.size()) +
                    " controls; say which: " + Quoted(indexed));
    }
    const std::size_t wanted = name.index == 0 ? 1 : name.index;
    if (wanted <= fits.size()) return fits[wanted - 1];
    return fail("the panel has no control \"" + labelWithIndex +
                "\"; its labels: " + Quoted(ScriptNames(*this)));
}

std::string PanelState::ScriptName(const ControlState &control) const {
    return ScriptName(control, control.label);
}

std::string PanelState::ScriptName(const ControlState &control, const std::string &label) const {
    std::size_t count = 0, index = 0;
    for (const auto &c : controls) {
        if (c->label != control.label) continue;
        ++count;
        if (c.get() == &control) index = count;
    }
    return count > 1 ? label + "[" + std::to_string(index) + "]" : label;
}

std::string ControlValueText(const Scene &scene, const ControlState &c) {
    switch (c.kind) {
        case ControlKind::Float: {
            char text[32];
            std::snprintf(text, sizeof text, "%.6g", c.number);
            return text;
        }
        case ControlKind::Edit: return c.text;
        case ControlKind::Rgb:
            return std::to_string(c.rgb[0]) + "," + std::to_string(c.rgb[1]) + "," +
                   std::to_string(c.rgb[2]);
        case ControlKind::ItemList: {
            const SceneItem *item =
                c.integer ? scene.Find(static_cast<ItemId>(c.integer)) : nullptr;
            return item ? item->name : "(none)";
        }
        case ControlKind::Popup:
        case ControlKind::Choice:
            if (c.integer >= 0 && static_cast<std::size_t>(c.integer) < c.choices.size()) {
                return c.choices[static_cast<std::size_t>(c.integer)];
            }
            return std::to_string(c.integer);
        case ControlKind::Bool: return c.integer ? "on" : "off";
        case ControlKind::Button:
        case ControlKind::Area:
        case ControlKind::Text: return "";
        default: return std::to_string(c.integer);
    }
}

std::string SettingsText(const Scene &scene, const PanelState &panel) {
    std::string text;
    for (const auto &c : panel.controls) {
        if (c->label.empty() || c->kind == ControlKind::Button || c->kind == ControlKind::Area ||
            c->kind == ControlKind::Text) {
            continue;
        }
        // "Phase:" shown as "Phase", which a script finds as well.
        std::string label = c->label;
        while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
        text += (text.empty() ? "" : ", ") + panel.ScriptName(*c, label) + " = " +
                ControlValueText(scene, *c);
    }
    return text;
}
