/*
 * Answers a module's panel calls without a window, keeping panels and controls as plain data.
 * Through the table filled by the PanelHost constructor the module creates a panel, adds controls,
 * and sets values and callbacks by tag. PanelOpen then sizes the panel, lets the callbacks draw
 * into its buffer, and plays the host's script, where ParseValue turns text into values. A PanelId
 * is the address of a state held in PanelHost, so destroying a panel just marks it. PanelCreate
 * and PanelOpen need a current host and give null or 0 without one.
 */
#include "standin/panels.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "standin/host.h"

namespace {
// Kept free to the right of and below the controls when LayOut works out the panel's size.
constexpr std::int32_t Margin = 10;
// Between controls stacked by the panel's own placement.
constexpr std::int32_t RowGap = 10;
constexpr std::size_t MaximumListEntries = 1024;

// The id is the state's own address, so there is no lookup, and a null id comes back as a null
// state for the callers to test.
PanelState *AsPanel(PanelId panel) { return reinterpret_cast<PanelState *>(panel); }
PanelId AsId(PanelState *panel) { return reinterpret_cast<PanelId>(panel); }

// Goes through hostData, which PanelAddControl points at the owning ControlState.
ControlState *AsControl(PanelControl *control) {
    return control ? static_cast<ControlState *>(control->hostData) : nullptr;
}

// Copies up to the null pointer that ends the list, or up to the entry limit; a null list gives an
// empty vector. The strings are copied, so the module's arrays need not outlive the call.
std::vector<std::string> CopyList(const char *const *list) {
    std::vector<std::string> copy;
    for (std::size_t i = 0; list && list[i] && i < MaximumListEntries; ++i)
        copy.emplace_back(list[i]);
    return copy;
}

// "A", "B", "C" as one line.
std::string Quoted(const std::vector<std::string> &names) {
    std::string line;
    for (const std::string &name : names) line += (line.empty() ? "\"" : ", \"") + name + "\"";
    return line;
}

// The width of the input part of a control, right of its label.
std::int32_t FieldWidth(const ControlState &c) {
    // Widths are in pixels and depend on the description and label already being in place, so
    // PanelAddControl calls this after ReadDescription. A slider described as 150 wide gets 190;
    // one described as 5 wide is raised to 20 and gets 60.
    if (c.type == "FloatControl") return 12 * PanelCharWidth;
    if (c.type == "NumControl") return std::max(c.desc.width, 6) * PanelCharWidth;
    if (c.type == "EditControl") return std::max(c.desc.width, 1) * PanelCharWidth;
    if (c.type == "BoolControl") return 20;
    if (c.type == "MiniRGBControl") return 12 * PanelCharWidth + 24;  // "255 255 255", swatch
    if (c.type == "SliderControl") return std::max(c.desc.width, 20) + 40;
    if (c.type == "LWListControl") return 160;
    if (c.type == "AreaControl") return c.desc.width;
    if (c.type == "ButtonControl") return TextWidth(c.label) + 16;
    if (c.type == "TextControl") {
        std::int32_t widest = 0;
        for (const std::string &line : c.lines) widest = std::max(widest, TextWidth(line));
        return widest;
    }
    // Also the way out for a type with no branch above; with no choices the width is 24.
    std::int32_t widest = 0;  // popups and choices
    for (const std::string &choice : c.choices) widest = std::max(widest, TextWidth(choice));
    return widest + 24;
}

// Text grows by 16 pixels a line, so three lines take 48 and an empty list still takes 16. The
// result also decides where the next control is placed.
std::int32_t RowHeight(const ControlState &c) {
    if (c.type == "AreaControl") return std::max(c.desc.height, 20);
    if (c.type == "TextControl")
        return std::max<std::int32_t>(16 * static_cast<std::int32_t>(c.lines.size()), 16);
    return 20;
}

// The panel's extent from its controls, unless the module set it.
void LayOut(PanelState &panel) {
    // Starts from the smallest size, 200 by 40, and grows to the furthest control. A control at x
    // 10 with a five-letter label (40) and a field of 190 needs 10 + 40 + 190 + 10 = 250.
    std::int32_t right = 200, bottom = 40;
    for (const auto &c : panel.controls) {
        right = std::max(right, c->x + c->LabelWidth() + c->width + Margin);
        bottom = std::max(bottom, c->y + c->height + Margin);
    }
    // Width and height are held separately: a module that set just the width still gets a computed
    // height.
    if (!panel.sizeSet[0]) panel.width = right;
    if (!panel.sizeSet[1]) panel.height = bottom;
}

// Place, label width and user data are answered in the switch; ControlValue leaves it, because
// which member of the union is filled depends on the control's type. An unknown tag leaves the
// value untouched.
void ControlGet(PanelControl *control, std::int32_t tag, PanelValue *value) {
    ControlState *c = AsControl(control);
    if (!c || !value) return;
    switch (tag) {
        case ControlX: value->integer.value[0] = c->x; return;
        case ControlY: value->integer.value[0] = c->y; return;
        case ControlAreaX: value->integer.value[0] = c->x + c->LabelWidth(); return;
        case ControlAreaY: value->integer.value[0] = c->y; return;
        case ControlLabelWidth: value->integer.value[0] = c->LabelWidth(); return;
        case ControlUserData: value->pointer.pointer = c->userData; return;
        case ControlValue: break;
        default: return;
    }
    if (c->type == "FloatControl") {
        value->number.value = c->number;
    } else if (c->type == "MiniRGBControl") {
        std::copy(c->rgb, c->rgb + 3, value->integer.value);
    } else if (c->type == "EditControl") {
        if (value->text.buffer && value->text.length > 0) {
            // One byte is kept back for the terminator: with a length of 4, "hello" is handed over
            // as "hel" and a zero.
            const std::size_t count =
                std::min(c->text.size(), static_cast<std::size_t>(value->text.length - 1));
            std::memcpy(value->text.buffer, c->text.data(), count);
            value->text.buffer[count] = '\0';
        }
    } else {
        // One integer serves the remaining types: a choice's index, an item list's item id, a
        // slider's position.
        value->integer.value[0] = c->integer;
    }
}

// Mirrors ControlGet by tag and type. Storing a value here does not call the event callback;
// PlayScript does that for the user's steps.
void ControlSet(PanelControl *control, std::int32_t tag, const PanelValue *value) {
    ControlState *c = AsControl(control);
    if (!c || !value) return;
    switch (tag) {
        case ControlX: c->x = value->integer.value[0]; return;
        case ControlY: c->y = value->integer.value[0]; return;
        case ControlDrawCallback:
            c->drawCallback = reinterpret_cast<ControlDrawFunc>(value->function.function);
            return;
        case ControlEventCallback:
            c->eventCallback = reinterpret_cast<ControlEventFunc>(value->function.function);
            return;
        case ControlUserData: c->userData = value->pointer.pointer; return;
        case ControlValue: break;
        default: return;
    }
    if (c->type == "FloatControl") {
        c->number = value->number.value;
    } else if (c->type == "MiniRGBControl") {
        std::copy(value->integer.value, value->integer.value + 3, c->rgb);
    } else if (c->type == "EditControl") {
        if (!value->text.buffer) return;
        // The text ends at its terminator or at the given length, whichever comes first, so an
        // unterminated buffer is not read past its length. A length of 0 or less stores an empty
        // text.
        const std::size_t limit =
            value->text.length > 0 ? static_cast<std::size_t>(value->text.length) : 0;
        c->text.assign(value->text.buffer, strnlen(value->text.buffer, limit));
    } else {
        c->integer = value->integer.value[0];
    }
}

// Runs the callback for a control of any type, whereas PanelDraw limits itself to areas.
void ControlDraw(PanelControl *control, std::int32_t mode) {
    ControlState *c = AsControl(control);
    if (c && c->drawCallback) c->drawCallback(control, c->userData, mode);
}

PanelId PanelCreate(const char *title, void *);
// The state stays in PanelHost's list, so the title, values and drawing can still be read
// afterwards.
void PanelDestroy(PanelId panel) {
    if (AsPanel(panel)) AsPanel(panel)->destroyed = true;
}

void PanelGet(PanelId id, std::int32_t tag, PanelValue *value) {
    PanelState *panel = AsPanel(id);
    if (!panel || !value) return;
    switch (tag) {
        case PanelX: value->integer.value[0] = panel->x; break;
        case PanelY: value->integer.value[0] = panel->y; break;
        case PanelWidth:
            // Sized afresh at each request, since the module may have added or moved controls
            // since the last one.
            LayOut(*panel);
            value->integer.value[0] = panel->width;
            break;
        case PanelHeight:
            LayOut(*panel);
            value->integer.value[0] = panel->height;
            break;
        case PanelUserData: value->pointer.pointer = panel->userData; break;
        default: break;
    }
}

void PanelSet(PanelId id, std::int32_t tag, const PanelValue *value) {
    PanelState *panel = AsPanel(id);
    if (!panel || !value) return;
    switch (tag) {
        case PanelX: panel->x = value->integer.value[0]; break;
        case PanelY: panel->y = value->integer.value[0]; break;
        case PanelWidth:
            panel->width = value->integer.value[0];
            // From here on LayOut leaves the width alone, whatever controls are added.
            panel->sizeSet[0] = true;
            break;
        case PanelHeight:
            panel->height = value->integer.value[0];
            panel->sizeSet[1] = true;
            break;
        case PanelDrawCallback:
            panel->drawCallback = reinterpret_cast<PanelDrawFunc>(value->function.function);
            break;
        case PanelSecondCallback:
            panel->secondCallback = reinterpret_cast<PanelCallbackFunc>(value->function.function);
            break;
        case PanelUserData: panel->userData = value->pointer.pointer; break;
        default: break;
    }
}

// The words after the description's type code, as that code lays them out.
void ReadDescription(const ControlDesc &desc, ControlState &c) {
    // The type code says which member of the description's union is valid, so no other member may
    // be read. Fields that the code does not cover keep their zero defaults.
    switch (desc.type) {
        case DescText:
        case DescInteger: c.desc.width = desc.width; break;
        case DescChoice:
            c.choices = CopyList(desc.choice.choices);
            c.desc.choiceFlag = desc.choice.flag;
            break;
        case DescLines: c.lines = CopyList(desc.lines); break;
        case DescSlider:
            c.desc.width = desc.slider.width;
            c.desc.minimum = desc.slider.minimum;
            c.desc.maximum = desc.slider.maximum;
            break;
        case DescItemList:
            c.desc.itemKind = desc.itemList.itemKind;
            c.desc.global = desc.itemList.global;
            break;
        case DescArea:
            c.desc.width = desc.area.width;
            c.desc.height = desc.area.height;
            break;
        default: break;
    }
}

// Returns the handle the module uses from then on, or null for a null panel, a null type or a type
// name that is not known. The order inside matters: the description is read first, then the
// position is taken from the control above, then the size is worked out.
PanelControl *PanelAddControl(PanelId id, const char *type, const ControlDesc *desc,
                              const char *label) {
    PanelState *panel = AsPanel(id);
    if (!panel || !type || !IsKnownControlType(type)) return nullptr;
    auto control = std::make_unique<ControlState>();
    ControlState &c = *control;
    // The handle carries a pointer back to its state. The state is on the heap under a unique_ptr,
    // so both addresses hold when the controls vector grows.
    c.handle = {ControlGet, ControlSet, ControlDraw, &c};
    c.type = type;
    c.label = label ? label : "";
    if (desc) ReadDescription(*desc, c);
    // Default placement: below the control added before, at the left margin.
    if (!panel->controls.empty()) {
        // The first control sits at y 10; with a height of 20 the next goes to 10 + 20 + 10 = 40.
        // The position above is read now, so moving that control later does not carry this one
        // along.
        const ControlState &above = *panel->controls.back();
        c.y = above.y + above.height + RowGap;
    }
    c.width = FieldWidth(c);
    c.height = RowHeight(c);
    // Starts the slider at an end of its range, as 0 may lie outside it.
    if (c.type == "SliderControl") c.integer = c.desc.minimum;
    panel->controls.push_back(std::move(control));
    return &panel->controls.back()->handle;
}

// Walks the controls in the order they were added: null asks for the first, and the last one, or a
// handle from another panel, gives null.
PanelControl *PanelNextControl(PanelId id, PanelControl *control) {
    PanelState *panel = AsPanel(id);
    if (!panel || panel->controls.empty()) return nullptr;
    if (!control) return &panel->controls.front()->handle;
    for (std::size_t i = 0; i + 1 < panel->controls.size(); ++i) {
        if (&panel->controls[i]->handle == control) return &panel->controls[i + 1]->handle;
    }
    return nullptr;
}

void PanelDraw(PanelId id, std::int32_t mode) {
    PanelState *panel = AsPanel(id);
    if (!panel) return;
    // The panel draws before its areas, so where both paint the same pixel the area's colour
    // stays.
    if (panel->drawCallback) panel->drawCallback(id, panel->userData, mode);
    for (const auto &c : panel->controls) {
        if (c->type == "AreaControl" && c->drawCallback)
            c->drawCallback(&c->handle, c->userData, mode);
    }
}

// Reads a control's value as the user types it; false when it cannot be read.
bool ParseValue(HostContext &host, ControlState &c, const std::string &text) {
    char *end = nullptr;
    // The number functions set errno on overflow but do not clear it, so an old error would
    // otherwise reject a good value.
    errno = 0;
    if (c.type == "FloatControl") {
        const double v = std::strtod(text.c_str(), &end);
        // Refuses text with no number, anything left after it ("1.5x"), a number out of range
        // ("1e999"), and "inf" or "nan", which strtod itself accepts.
        if (end == text.c_str() || *end || errno || !std::isfinite(v)) return false;
        c.number = v;
        return true;
    }
    if (c.type == "EditControl") {
        c.text = text;
        return true;
    }
    if (c.type == "MiniRGBControl") {
        // Collected aside first, so that a text failing at its second or third number leaves the
        // control's colour as it was.
        std::int32_t rgb[3];
        const char *p = text.c_str();
        for (int i = 0; i < 3; ++i) {
            const long v = std::strtol(p, &end, 10);
            if (end == p || v < -2147483647L || v > 2147483647L) return false;
            rgb[i] = static_cast<std::int32_t>(v);
            p = end;
            // A comma must follow the first two numbers directly. "255, 0, 10" is read, since
            // strtol skips blanks before a number, but "255 ,0,10" is not.
            if (i < 2) {
                if (*p != ',') return false;
                ++p;
            }
        }
        if (*p) return false;
        std::copy(rgb, rgb + 3, c.rgb);
        return true;
    }
    if (c.type == "LWListControl") {
        // An id of 0 stands for no item chosen.
        if (text.empty() || text == "(none)") {
            c.integer = 0;
            return true;
        }
        const SceneItem *item = host.scene.FindByName(c.desc.itemKind, text);
        if (!item) return false;
        c.integer = static_cast<std::int32_t>(item->id);
        return true;
    }
    if (c.type == "PopupControl" || c.type == "ChoiceControl") {
        // Names are tried before indexes: in a list of "4", "2", "1" the text "2" picks index 1 by
        // name. Text that matches no entry goes on to be read as a number below.
        for (std::size_t i = 0; i < c.choices.size(); ++i) {
            if (c.choices[i] == text) {
                c.integer = static_cast<std::int32_t>(i);
                return true;
            }
        }
    }
    if (c.type == "ButtonControl" || c.type == "AreaControl" || c.type == "TextControl") {
        return false;
    }
    const long v = std::strtol(text.c_str(), &end, 10);
    // Where long has 32 bits, strtol returns its limit for a larger number, and errno alone tells
    // that apart from a real value.
    if (end == text.c_str() || *end || errno) return false;
    // A list holds only the indexes of its entries; other controls hand any 32-bit number to
    // the module, which keeps its own limits (a slider is moved to its nearest end).
    long low = -2147483647L - 1, high = 2147483647L;
    if (c.type == "PopupControl" || c.type == "ChoiceControl") {
        // Three choices allow 0 to 2; an empty list gives a high of -1, so no index passes.
        low = 0, high = static_cast<long>(c.choices.size()) - 1;
    }
    if (v < low || v > high) return false;
    c.integer = static_cast<std::int32_t>(v);
    // With a range of 0 to 100, a typed 150 is accepted and becomes 100.
    if (c.type == "SliderControl")
        c.integer = std::clamp(c.integer, c.desc.minimum, c.desc.maximum);
    return true;
}

// What a control takes, for the message when a value does not fit.
std::string ValuesHint(const ControlState &c) {
    if (c.type == "FloatControl") return " (a finite number)";
    if (c.type == "MiniRGBControl") return " (R,G,B)";
    // The test for an empty list also keeps size() - 1 from wrapping round to a huge number.
    if ((c.type == "PopupControl" || c.type == "ChoiceControl") && !c.choices.empty()) {
        return " (" + Quoted(c.choices) + ", or 0 to " + std::to_string(c.choices.size() - 1) + ")";
    }
    return "";
}

// Plays the script on an open panel; false (with the reason) when a step cannot be played.
bool PlayScript(HostContext &host, PanelState &panel, const std::vector<PanelAction> &script) {
    const PanelId id = AsId(&panel);
    for (const PanelAction &action : script) {
        // A cancel step adds no scriptError, which sets it apart from a step that failed. Steps
        // already played keep their effect in both cases.
        if (action.kind == PanelAction::Kind::Cancel) return false;
        ControlState *c = panel.Find(action.label, &panel.scriptError);
        if (!c) return false;
        // The value is stored before the callbacks below run, so a callback that reads the control
        // sees the new one.
        if (action.kind == PanelAction::Kind::Set && !ParseValue(host, *c, action.value)) {
            panel.scriptError = "\"" + action.value + "\" is not a value for the " + c->type +
                                " \"" + c->label + "\"" + ValuesHint(*c);
            return false;
        }
        if (action.kind == PanelAction::Kind::Press && c->type != "ButtonControl" &&
            c->type != "AreaControl") {
            panel.scriptError = "\"" + c->label + "\" is not a button or an area";
            return false;
        }
        // The user's change reaches the control's event callback, then the panel's.
        if (c->eventCallback) c->eventCallback(&c->handle, c->userData);
        if (panel.secondCallback) panel.secondCallback(id, panel.userData);
    }
    return true;
}

// Plays a whole dialog in one call: size, draw, run the script, and return 1 for accepted or 0 for
// cancelled. A script with no steps accepts the panel.
std::int32_t PanelOpen(PanelId id, std::int32_t) {
    PanelState *panel = AsPanel(id);
    if (!panel || !HasCurrentHost()) return 0;
    HostContext &host = CurrentHost();
    panel->opened = true;
    // Must come before the buffer is made, as it settles the width and height that the buffer is
    // sized by; the buffer in turn must exist before the draw callbacks paint.
    LayOut(*panel);
    panel->pixels.assign(static_cast<std::size_t>(panel->width) * panel->height, -1);
    PanelDraw(id, 0);
    const bool played = PlayScript(host, *panel, host.panels().script);
    bool cancelled = !played;
    for (const PanelAction &action : host.panels().script) {
        if (action.kind == PanelAction::Kind::Cancel) cancelled = true;
    }
    panel->accepted = !cancelled;
    return panel->accepted ? 1 : 0;
}

void DrawPixel(PanelId id, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t x,
               std::int32_t y) {
    PanelState *panel = AsPanel(id);
    if (!panel) return;
    // Each channel is held to 0 to 255 before the shifts, so that 300 cannot spill into its
    // neighbour: (300, 128, 0) is stored as 0xFF8000.
    const auto channel = [](std::int32_t v) { return std::clamp(v, 0, 255); };
    panel->PaintPixel(x, y, (channel(r) << 16) | (channel(g) << 8) | channel(b));
}

void DrawLine(PanelId id, std::int32_t color, std::int32_t x1, std::int32_t y1, std::int32_t x2,
              std::int32_t y2) {
    // Lines are kept as a list with their end points and do not touch the pixel buffer; DrawText
    // does the same with texts.
    if (PanelState *panel = AsPanel(id)) panel->lines.push_back({color, x1, y1, x2, y2});
}

void DrawText(PanelId id, const char *text, std::int32_t color, std::int32_t x, std::int32_t y) {
    if (PanelState *panel = AsPanel(id)) panel->texts.push_back({text ? text : "", color, x, y});
}

// Either pointer may be null when the caller wants one figure. The size is a fixed one, whatever
// the real display.
void DisplaySize(std::int32_t *width, std::int32_t *height) {
    if (width) *width = PanelHost::DisplayWidth;
    if (height) *height = PanelHost::DisplayHeight;
}

const DrawFuncs drawFuncs = {DrawPixel, DrawLine, DrawText, DisplaySize};

PanelId PanelCreate(const char *title, void *) {
    if (!HasCurrentHost()) return nullptr;
    auto panel = std::make_unique<PanelState>();
    panel->title = title ? title : "";
    PanelHost &host = CurrentHost().panels();
    // The host takes ownership, and the id stays valid as the list grows, since the vector moves
    // the unique_ptr and not the state.
    host.panels.push_back(std::move(panel));
    return AsId(host.panels.back().get());
}
}  // namespace

// Splits at the first "=", so "Title=a=b" sets "Title" to "a=b" and a label containing "=" cannot
// be named this way. Without an "=" the action is left as it was.
bool ParseSetAction(const std::string &text, PanelAction &action) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) return false;
    action.kind = PanelAction::Kind::Set;
    action.label = text.substr(0, equals);
    action.value = text.substr(equals + 1);
    return true;
}

// Reduces a label to the form Find compares: no outer blanks, no closing colon, no closing "(%)",
// all lower case. " Phase (%):" becomes "phase".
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
    // The colon goes first because it stands after the unit; in the other order "(%)" would not
    // yet be at the end and would stay.
    drop(":");
    drop("(%)");
    trim();
    for (char &c : loose) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return loose;
}

// Looks a control up by the script's name for it. Returns null when nothing fits, when the index
// is beyond the matches, or when a loose name is ambiguous, and then writes the reason to problem
// if that is not null.
ControlState *PanelState::Find(const std::string &labelWithIndex, std::string *problem) {
    std::string label = labelWithIndex;
    std::size_t wanted = 1;
    // "LABEL[N]" picks the N-th control of that label.
    const std::size_t open = label.rfind('[');
    // Needs at least one character between the brackets. For "Size[2]" open is 4 and the digits
    // are "2"; if the brackets hold anything but digits they stay part of the label.
    if (open != std::string::npos && label.back() == ']' && open + 2 < label.size()) {
        const std::string digits = label.substr(open + 1, label.size() - open - 2);
        // Fewer than six digits keeps stoul well within range.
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
        // Distinct labels are gathered beside the controls: two controls both labelled "Size" are
        // one label and can be told apart by index, while "Size" and "Size:" are two.
        if (std::find(looseLabels.begin(), looseLabels.end(), c->label) == looseLabels.end())
            looseLabels.push_back(c->label);
    }
    // One exact match is enough to set the loose ones aside, so "Size" finds "Size" even when
    // "Size:" is there too.
    const std::vector<ControlState *> &fits = exact.empty() ? loose : exact;
    if (exact.empty() && looseLabels.size() > 1) {
        if (problem) *problem = "\"" + label + "\" fits several controls: " + Quoted(looseLabels);
        return nullptr;
    }
    // The script counts from 1 and the vector from 0. An index of "[0]" fails here and ends in the
    // message below.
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

void PanelState::PaintPixel(std::int32_t px, std::int32_t py, std::int32_t rgb) {
    // Points off the panel are dropped, so a module may draw across the edge.
    if (px < 0 || py < 0 || px >= width || py >= height) return;
    // Rows follow one another from the top: on a panel 200 wide, x 5 and y 2 is entry 405.
    pixels[static_cast<std::size_t>(py) * width + px] = rgb;
}

PanelHost::PanelHost(HostContext &) {
    // The entries must stand in the order of PanelServices' members. The second table is a copy
    // that differs in its null drawFuncs, which is how a module is told there is no drawing.
    withDrawing_ = {PanelCreate,     PanelDestroy,     PanelOpen, PanelGet,  PanelSet,
                    PanelAddControl, PanelNextControl, PanelDraw, &drawFuncs};
    withoutDrawing_ = withDrawing_;
    withoutDrawing_.drawFuncs = nullptr;
}

PanelHost::~PanelHost() = default;

// Points into this object, so the table is valid no longer than the PanelHost itself.
PanelServices *PanelHost::Services(bool withDrawing) {
    return withDrawing ? &withDrawing_ : &withoutDrawing_;
}

// Goes back from the newest created panel to the first one marked as opened; destroyed panels
// count too.
PanelState *PanelHost::LastOpened() const {
    for (auto it = panels.rbegin(); it != panels.rend(); ++it) {
        if ((*it)->opened) return it->get();
    }
    return nullptr;
}

bool IsKnownControlType(const std::string &type) {
    // Matching is exact, including case. A name added here also needs its branches in FieldWidth,
    // RowHeight and ParseValue, or it is treated as a list of choices in width and as a plain
    // integer in value.
    static const char *const types[] = {"EditControl",   "NumControl",     "ButtonControl",
                                        "FloatControl",  "MiniRGBControl", "BoolControl",
                                        "PopupControl",  "ChoiceControl",  "TextControl",
                                        "SliderControl", "LWListControl",  "AreaControl"};
    for (const char *known : types) {
        if (type == known) return true;
    }
    return false;
}

ControlBox DrawnBox(const ControlState &c) {
    // A button's label is drawn inside it and is already counted in its width; for the others the
    // label stands to the left of the field and is added.
    if (c.type == "ButtonControl") return {c.x, c.y, c.width, c.height};
    return {c.x, c.y, c.LabelWidth() + c.width, c.height};
}
