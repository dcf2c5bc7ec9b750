// Headless "LWPanelServices": panels are laid out and recorded, not shown. A script of
// settings, button presses and a final accept or cancel plays the user's part, and the
// module's callbacks are called as a real panel would call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/panels.h"

class Scene;

// One step of the user's part: set a control's value, press a button (or click an area),
// or cancel. A label may end in "[N]" to pick its N-th control of that label (from 1).
struct PanelAction {
    enum class Kind { Set, Press, Cancel } kind = Kind::Set;
    std::string label;
    std::string value;
    bool ifPresent = false;  // skipped on a panel without that control (the host's own steps)
};

// A label as a script may name it: lower case, no blanks at the ends, no trailing ":" and no
// trailing unit in parentheses ("Line frequency (pixels): " as "line frequency").
std::string LooseLabel(const std::string &label);

// "LABEL=VALUE" as a Set action; false when there is no "=".
bool ParseSetAction(const std::string &text, PanelAction &action);

// The control types the panels know, in the order of their names (ControlType* in
// host/panels.h). A control's type name becomes its kind once, when it is added.
enum class ControlKind {
    Edit,
    Number,
    Button,
    Float,
    Rgb,
    Bool,
    Popup,
    Choice,
    Text,
    Slider,
    ItemList,
    Area
};

// Each control kind with the module's name of its type, named once; the rows follow the
// enum's order, as the check below makes sure.
struct ControlKindName {
    ControlKind kind;
    const char *type;
};
inline constexpr ControlKindName ControlKindNames[] = {
    {ControlKind::Edit, ControlTypeEdit},         {ControlKind::Number, ControlTypeNumber},
    {ControlKind::Button, ControlTypeButton},     {ControlKind::Float, ControlTypeFloat},
    {ControlKind::Rgb, ControlTypeRgb},           {ControlKind::Bool, ControlTypeBool},
    {ControlKind::Popup, ControlTypePopup},       {ControlKind::Choice, ControlTypeChoice},
    {ControlKind::Text, ControlTypeText},         {ControlKind::Slider, ControlTypeSlider},
    {ControlKind::ItemList, ControlTypeItemList}, {ControlKind::Area, ControlTypeArea},
};
constexpr bool ControlKindNamesInOrder() {
    for (std::size_t i = 0; i < std::size(ControlKindNames); ++i) {
        if (static_cast<std::size_t>(ControlKindNames[i].kind) != i) return false;
    }
    return std::size(ControlKindNames) == static_cast<std::size_t>(ControlKind::Area) + 1;
}
static_assert(ControlKindNamesInOrder(), "one row per control kind, in the enum's order");

// The kind a control type name stands for; none for a name the panels do not know.
std::optional<ControlKind> ControlKindNamed(const std::string &type);

// What a control's description record says, read by its type code when it is added.
struct ControlWords {
    std::int32_t width = 0, height = 0;     // edit, number and slider width; area size
    std::int32_t minimum = 0, maximum = 0;  // slider range
    std::int32_t itemKind = 0;              // item list, and the global function it was given
    HostGlobalFunc global = nullptr;
    std::int32_t choiceFlag = 0;  // the word after a choice list
};

// Text on a panel takes this many pixels a character: the host's narrow character cell.
inline constexpr std::int32_t PanelCharWidth = 6;
inline std::int32_t TextWidth(const std::string &text) {
    return static_cast<std::int32_t>(text.size()) * PanelCharWidth;
}

// A control as the panel holds it.
struct ControlState {
    PanelControl handle{};  // first, so that the module's PanelControl* finds the state
    std::string type;       // the type name as the module gave it, for reports
    ControlKind kind = ControlKind::Edit;
    std::string label;
    ControlWords desc;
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

    std::int32_t LabelWidth() const { return TextWidth(label); }
};

// The rectangle a control takes on its panel: its label and field, or a button's face.
struct ControlBox {
    std::int32_t x, y, width, height;
    bool Overlaps(const ControlBox &other) const {
        return x < other.x + other.width && other.x < x + width && y < other.y + other.height &&
               other.y < y + height;
    }
};
ControlBox DrawnBox(const ControlState &c);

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

    // The control a script names: its label as shown, or loosely (LooseLabel); a repeated
    // label needs "[N]". Null with the reason when none or several fit: the panel's labels
    // (a repeated one as LABEL[1], LABEL[2], ...), or the candidates.
    ControlState *Find(const std::string &labelWithIndex, std::string *problem = nullptr);
    const ControlState *Find(const std::string &labelWithIndex,
                             std::string *problem = nullptr) const {
        return const_cast<PanelState *>(this)->Find(labelWithIndex, problem);  // finds only
    }
    // The name a script gives the control: its label, with "[N]" when the label repeats.
    std::string ScriptName(const ControlState &control) const;
    // The same with another form of its label ("Phase" for "Phase:").
    std::string ScriptName(const ControlState &control, const std::string &label) const;
    void PaintPixel(std::int32_t px, std::int32_t py, std::int32_t rgb);
};

// The panels of one host over its scene (item lists name its items). The module's panel
// services, plain functions, answer for the newest PanelHost still alive, as the host's
// services answer for the newest host.
class PanelHost {
public:
    explicit PanelHost(const Scene &scene);
    ~PanelHost();
    PanelHost(const PanelHost &) = delete;
    PanelHost &operator=(const PanelHost &) = delete;

    // The PanelHost the panel services answer for, or null.
    static PanelHost *Current();
    // Makes panels the one they answer for (null: none); returns the one it was.
    static PanelHost *MakeCurrent(PanelHost *panels);
    const Scene &scene() const { return scene_; }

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
    const Scene &scene_;
    PanelHost *previous_;
    PanelServices withDrawing_{}, withoutDrawing_{};
};

// A control's value as a script sets it ("0.5", "On", an item's name, "(none)"); "" for a
// button, an area or a text.
std::string ControlValueText(const Scene &scene, const ControlState &control);
// The panel's settings as "LABEL = VALUE, ...", its buttons, areas and texts left out.
std::string SettingsText(const Scene &scene, const PanelState &panel);

// Plays the script on an open panel: every step's change reaches the control's event callback,
// then the panel's. False (with the reason in the panel's scriptError) when a step cannot be
// played or cancels the panel.
bool PlayScript(const Scene &scene, PanelState &panel, const std::vector<PanelAction> &script);

// A warning for a Set action that gives a fraction (between -1 and 1, not 0) to a control in
// percent ("%" in its label), which more likely meant a hundred times as much; "" otherwise.
std::string PercentHint(const PanelState &panel, const PanelAction &action);
