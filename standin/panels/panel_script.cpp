// The panel script: the user's part of a panel played from the command line — controls found
// by label, values read as the user types them, buttons pressed, the panel cancelled.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "standin/panels/panels.h"
#include "standin/services/host.h"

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
bool ParseValue(HostContext &host, ControlState &c, const std::string &text) {
    constexpr long Lowest = -2147483647L - 1, Highest = 2147483647L;
    switch (c.kind) {
        case ControlKind::Float: {
            char *end = nullptr;
            errno = 0;
            const double v = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end || errno || !std::isfinite(v)) return false;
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
            const SceneItem *item = host.scene.FindByName(c.desc.itemKind, text);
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

// What a control takes, for the message when a value does not fit.
std::string ValuesHint(const ControlState &c) {
    switch (c.kind) {
        case ControlKind::Float: return " (a finite number)";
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

bool PlayScript(HostContext &host, PanelState &panel, const std::vector<PanelAction> &script) {
    const PanelId id = reinterpret_cast<PanelId>(&panel);
    for (const PanelAction &action : script) {
        if (action.kind == PanelAction::Kind::Cancel) return false;
        ControlState *c = panel.Find(action.label, &panel.scriptError);
        if (!c) return false;
        if (action.kind == PanelAction::Kind::Set && !ParseValue(host, *c, action.value)) {
            panel.scriptError = "\"" + action.value + "\" is not a value for the " + c->type +
                                " \"" + c->label + "\"" + ValuesHint(*c);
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
    const std::size_t first = label.find_first_not_of(" \t");
    std::string loose = first == std::string::npos ? "" : label.substr(first);
    const auto trim = [&loose] {
        while (!loose.empty() && (loose.back() == ' ' || loose.back() == '\t')) loose.pop_back();
    };
    const auto drop = [&loose, &trim](const std::string &tail) {
        trim();
        if (loose.size() >= tail.size() &&
            loose.compare(loose.size() - tail.size(), tail.size(), tail) == 0) {
            loose.erase(loose.size() - tail.size());
        }
    };
    drop(":");
    drop("(%)");
    trim();
    for (char &c : loose) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return loose;
}

ControlState *PanelState::Find(const std::string &labelWithIndex, std::string *problem) {
    std::string label = labelWithIndex;
    std::size_t wanted = 1;
    // "LABEL[N]" picks the N-th control of that label.
    const std::size_t open = label.rfind('[');
    if (open != std::string::npos && label.back() == ']' && open + 2 < label.size()) {
        const std::string digits = label.substr(open + 1, label.size() - open - 2);
        if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() < 6) {
            wanted = std::stoul(digits);
            label = label.substr(0, open);
        }
    }
    // The label exactly as shown, else loosely; a loose name must fit one label only.
    std::vector<ControlState *> exact, loose;
    std::vector<std::string> looseLabels;
    const std::string looseWanted = LooseLabel(label);
    for (const auto &c : controls) {
        if (c->label == label) exact.push_back(c.get());
        if (LooseLabel(c->label) != looseWanted) continue;
        loose.push_back(c.get());
        if (std::find(looseLabels.begin(), looseLabels.end(), c->label) == looseLabels.end())
            looseLabels.push_back(c->label);
    }
    const std::vector<ControlState *> &fits = exact.empty() ? loose : exact;
    if (exact.empty() && looseLabels.size() > 1) {
        if (problem) *problem = "\"" + label + "\" fits several controls: " + Quoted(looseLabels);
        return nullptr;
    }
    if (wanted >= 1 && wanted <= fits.size()) return fits[wanted - 1];
    if (problem) {
        std::vector<std::string> labels;
        for (const auto &c : controls) {
            if (!c->label.empty() &&
                std::find(labels.begin(), labels.end(), c->label) == labels.end())
                labels.push_back(c->label);
        }
        *problem =
            "the panel has no control \"" + labelWithIndex + "\"; its labels: " + Quoted(labels);
    }
    return nullptr;
}
