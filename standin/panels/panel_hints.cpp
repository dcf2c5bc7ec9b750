// What a panel script may have meant otherwise: a fraction given to a control in percent.
#include <cstdlib>

#include "standin/panels/panels.h"

std::string PercentHint(const PanelState &panel, const PanelAction &action) {
    if (action.kind != PanelAction::Kind::Set) return "";
    const ControlState *control = panel.Find(action.label);
    if (!control || control->label.find("%") == std::string::npos) return "";
    char *end = nullptr;
    const double value = std::strtod(action.value.c_str(), &end);
    // Just a complete number strictly between -1 and 1, and not 0, looks like a mistaken fraction.
    if (end == action.value.c_str() || *end != '\0' || value == 0 || value <= -1 || value >= 1) {
        return "";
    }
    // Rounds to the nearest whole percent away from zero: 0.29 * 100 comes out just under 29, and
    // the cast alone would give 28.
    const std::string percent =
        std::to_string(static_cast<int>(value * 100 + (value < 0 ? -0.5 : 0.5)));
    return "\"" + action.label + "=" + action.value + "\": the control is in percent, so " +
           action.value + " is " + action.value + "%; " + percent + "% is written " + percent;
}
