// Headless "LWPanelServices": panels are laid out and recorded, not shown. A script of
// settings, button presses and a final accept or cancel plays the user's part, and the
// module's callbacks are called as a real panel would call them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/panels.h"

class HostContext;

// One step of the user's part: set a control's value, press a button (or click an area),
// or cancel. A label may end in "[N]" to pick its N-th control of that label (from 1).
struct PanelAction {
    enum class Kind { Set, Press, Cancel } kind = Kind::Set;
    std::string label;
    std::string value;
};

// "LABEL=VALUE" as a Set action; false when there is no "=".
bool ParseSetAction(const std::string &text, PanelAction &action);

// A control as the panel holds it.
struct ControlState {
    PanelControl handle{};  // first, so that the module's PanelControl* finds the state
    std::string type;
    std::string label;
    ControlDesc desc{};
    std::vector<std::string> choices;
    std::vector<std::string> lines;
    std::int32_t x = 10, y = 10, width = 0, height = 20;
    std::int32_t integer = 0;
    std::int32_t rgb[3] = {0, 0, 0};
    double number = 0.0;
    std::string text;
    ControlDrawFunc drawCallback = nullptr;
    ControlEventFunc eventCallback = nullptr;
    void *userData = nullptr;
    class PanelHost *host = nullptr;
    struct PanelState *panel = nullptr;

    std::int32_t LabelWidth() const { return static_cast<std::int32_t>(label.size()) * 8; }
};

struct CanvasLine {
    std::int32_t color, x1, y1, x2, y2;
};
struct CanvasText {
    std::string text;
    std::int32_t color, x, y;
};

// A panel, kept after the module destroys it so that it can be reported and drawn.
struct PanelState {
    std::string title;
    std::vector<std::unique_ptr<ControlState>> controls;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool sizeSet[2] = {false, false};
    PanelDrawFunc drawCallback = nullptr;
    PanelCallbackFunc secondCallback = nullptr;
    void *userData = nullptr;
    bool opened = false, accepted = false, destroyed = false;
    std::string scriptError;  // why the script could not be played; the panel was cancelled
    // What the drawing functions drew: RGB pixels (0xRRGGBB, -1 = untouched), lines, texts.
    std::vector<std::int32_t> pixels;
    std::vector<CanvasLine> lines;
    std::vector<CanvasText> texts;

    ControlState *Find(const std::string &labelWithIndex);
    void PaintPixel(std::int32_t px, std::int32_t py, std::int32_t rgb);
};

class PanelHost {
public:
    explicit PanelHost(HostContext &host);
    ~PanelHost();

    // The services table, with or without drawing functions.
    PanelServices *Services(bool withDrawing);

    // The user's part, played at every open.
    std::vector<PanelAction> script;

    // Every panel made so far, in order of creation.
    std::vector<std::unique_ptr<PanelState>> panels;
    // The last panel that was opened, or null.
    PanelState *LastOpened() const;

    static constexpr std::int32_t DisplayWidth = 1920;
    static constexpr std::int32_t DisplayHeight = 1080;

private:
    PanelServices withDrawing_{}, withoutDrawing_{};
};

// Control type names the panels know.
bool IsKnownControlType(const std::string &type);
