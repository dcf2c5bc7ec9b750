// The panel services the module calls: panels and controls made, laid out, read, set and
// drawn headlessly, and a panel's open, which plays the script.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

#include "standin/panels/panels.h"

namespace {
// LayOut adds this to the right and below the outermost control. The space at the left and top
// comes from elsewhere: a new ControlState starts at x = 10 and y = 10, so changing this value
// alone moves only the far edges.
constexpr std::int32_t Margin = 10;
// Between controls stacked by the panel's own placement.
constexpr std::int32_t RowGap = 10;
// The lists are expected to end with a null pointer; this caps how many entries are copied when no
// null turns up sooner.
constexpr std::size_t MaximumListEntries = 1024;

// A PanelId is the PanelState's own address. The host holds panels through unique_ptr, so the
// vector can grow without changing an id already handed out. This cast and AsId must stay
// inverses.
PanelState *AsPanel(PanelId panel) { return reinterpret_cast<PanelState *>(panel); }
PanelId AsId(PanelState *panel) { return reinterpret_cast<PanelId>(panel); }

// Goes through hostData, which PanelAddControl points at the owning ControlState. A null control
// gives null, so each caller checks the result before using it.
ControlState *AsControl(PanelControl *control) {
    return control ? static_cast<ControlState *>(control->hostData) : nullptr;
}

// Takes its own copies of the strings, so the control does not depend on the module's array after
// it is added. A null list gives an empty vector.
std::vector<std::string> CopyList(const char *const *list) {
    std::vector<std::string> copy;
    for (std::size_t i = 0; list && list[i] && i < MaximumListEntries; ++i)
        copy.emplace_back(list[i]);
    return copy;
}

// The width of the input part of a control, right of its label.
std::int32_t FieldWidth(const ControlState &c) {
    // Stays 0 for a text without lines or a choice without entries, which makes the choice 24
    // pixels wide. With "Off" and "Linear" the widest is 6 characters, so the field is 36 + 24 =
    // 60.
    std::int32_t widest = 0;
    switch (c.kind) {
        case ControlKind::Float: return 12 * PanelCharWidth;
        // The lower limit keeps a field usable when the description gave no width: 0 counts as 6
        // characters, so 36 pixels.
        case ControlKind::Number: return std::max(c.desc.width, 6) * PanelCharWidth;
        case ControlKind::Edit: return std::max(c.desc.width, 1) * PanelCharWidth;
        case ControlKind::Bool: return 20;
        case ControlKind::Rgb: return 12 * PanelCharWidth + 24;  // "255 255 255", swatch
        case ControlKind::Slider: return std::max(c.desc.width, 20) + 40;
        case ControlKind::ItemList: return 160;
        case ControlKind::Area: return c.desc.width;
        case ControlKind::Button: return TextWidth(c.label) + 16;
        case ControlKind::Text:
            for (const std::string &line : c.lines) widest = std::max(widest, TextWidth(line));
            return widest;
        case ControlKind::Popup:
        case ControlKind::Choice:
            for (const std::string &choice : c.choices)
                widest = std::max(widest, TextWidth(choice));
            return widest + 24;
    }
    return 0;
}

// A text grows by 16 pixels a line, so three lines take 48, and an empty one still takes 16.
// PanelAddControl stores the result, and the placement of the next control builds on it.
std::int32_t RowHeight(const ControlState &c) {
    switch (c.kind) {
        case ControlKind::Area: return std::max(c.desc.height, 20);
        case ControlKind::Text:
            return std::max<std::int32_t>(16 * static_cast<std::int32_t>(c.lines.size()), 16);
        default: return 20;
    }
}

// The panel's extent from its controls, unless the module set it.
void LayOut(PanelState &panel) {
    // These are the smallest computed extents. A control at x = 10 with a 20-character label (120
    // pixels) and an item list (160) gives 10 + 120 + 160 + 10 = 300, while a short one leaves the
    // width at 200.
    std::int32_t right = 200, bottom = 40;
    for (const auto &c : panel.controls) {
        right = std::max(right, c->x + c->LabelWidth() + c->width + Margin);
        bottom = std::max(bottom, c->y + c->height + Margin);
    }
    // Width and height are decided separately, so a module that set only the width still gets a
    // height that follows its controls.
    if (!panel.sizeSet[0]) panel.width = right;
    if (!panel.sizeSet[1]) panel.height = bottom;
}

// Position, label and user data tags return at once; only ControlValue goes on to the second
// switch, where the control's kind decides which member of the value is filled. An unknown tag
// leaves the value as it was.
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
    switch (c->kind) {
        case ControlKind::Float: value->number.value = c->number; break;
        case ControlKind::Rgb: std::copy(c->rgb, c->rgb + 3, value->integer.value); break;
        case ControlKind::Edit:
            // The buffer and its length are the caller's, so the text is cut to fit with its
            // terminator: "hello" into a length of 4 gives "hel" and the null. Without a buffer or
            // a positive length nothing is written.
            if (value->text.buffer && value->text.length > 0) {
                const std::size_t count =
                    std::min(c->text.size(), static_cast<std::size_t>(value->text.length - 1));
                std::memcpy(value->text.buffer, c->text.data(), count);
                value->text.buffer[count] = '\0';
            }
            break;
        default: value->integer.value[0] = c->integer; break;
    }
}

// Mirrors ControlGet: the kind picks the member that is read. Setting a value here only stores it
// and does not call the control's event callback. A null function clears a callback.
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
    switch (c->kind) {
        case ControlKind::Float: c->number = value->number.value; break;
        case ControlKind::Rgb:
            std::copy(value->integer.value, value->integer.value + 3, c->rgb);
            break;
        case ControlKind::Edit: {
            if (!value->text.buffer) return;
            // The length bounds the search for the terminator, so a buffer filled to the end
            // without one is still read only that far. "abc" in a length of 8 stores 3 characters;
            // a length of 0 or less stores an empty text.
            const std::size_t limit =
                value->text.length > 0 ? static_cast<std::size_t>(value->text.length) : 0;
            c->text.assign(value->text.buffer, strnlen(value->text.buffer, limit));
            break;
        }
        default: c->integer = value->integer.value[0]; break;
    }
}

// Calls the draw callback for a control of whatever kind, unlike PanelDraw, which draws areas
// only.
void ControlDraw(PanelControl *control, std::int32_t mode) {
    ControlState *c = AsControl(control);
    if (c && c->drawCallback) c->drawCallback(control, c->userData, mode);
}

PanelId PanelCreate(const char *title, void *);
// Only marks the panel; the state stays in the host's list, so its id still leads to the recorded
// controls and drawing.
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
            // Controls may have been added or moved since the last call, so the extent is worked
            // out afresh before it is read; a module can thus ask for the size before opening.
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
            // From here on LayOut keeps this width, even when controls added later reach beyond
            // it.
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
    // The type code decides which member of the description holds meaningful data, so no other is
    // read. An unknown code leaves the defaults of ControlWords, and the control then gets its
    // kind's smallest size.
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

// Returns null, and adds nothing, for a null panel or a type name that ControlKindNamed does not
// find. The control is built completely before it joins the list.
PanelControl *PanelAddControl(PanelId id, const char *type, const ControlDesc *desc,
                              const char *label) {
    PanelState *panel = AsPanel(id);
    const std::optional<ControlKind> kind = type ? ControlKindNamed(type) : std::nullopt;
    if (!panel || !kind) return nullptr;
    auto control = std::make_unique<ControlState>();
    ControlState &c = *control;
    // The handle leads back to its state through hostData. The state is on the heap, so this
    // address stays good when the unique_ptr moves into the vector and when the vector grows.
    c.handle = {ControlGet, ControlSet, ControlDraw, &c};
    c.type = type;
    c.kind = *kind;
    c.label = label ? label : "";
    if (desc) ReadDescription(*desc, c);
    // Default placement: below the control added before, at the left margin.
    if (!panel->controls.empty()) {
        // Uses the previous control's present position, so one the module has moved takes later
        // additions with it. Two 20-pixel rows from the top stand at y = 10 and 10 + 20 + 10 = 40.
        const ControlState &above = *panel->controls.back();
        c.y = above.y + above.height + RowGap;
    }
    // Must follow ReadDescription and the label, since both sizes are computed from them.
    c.width = FieldWidth(c);
    c.height = RowHeight(c);
    // A slider's range need not include 0, so it starts at its minimum rather than at the default
    // value.
    if (c.kind == ControlKind::Slider) c.integer = c.desc.minimum;
    panel->controls.push_back(std::move(control));
    return &panel->controls.back()->handle;
}

// Walks the controls in the order they were added: null asks for the first, and the last control,
// or one from another panel, gives null, which ends a caller's loop.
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
    // The panel's own callback runs first, so what the areas draw afterwards lands on top of it.
    if (panel->drawCallback) panel->drawCallback(id, panel->userData, mode);
    for (const auto &c : panel->controls) {
        if (c->kind == ControlKind::Area && c->drawCallback)
            c->drawCallback(&c->handle, c->userData, mode);
    }
}

// Returns 1 when accepted and 0 when cancelled, or when there is no panel or current host. The
// whole session runs inside this call: sizes, first drawing, then the script.
std::int32_t PanelOpen(PanelId id, std::int32_t) {
    PanelState *panel = AsPanel(id);
    PanelHost *host = PanelHost::Current();
    if (!panel || !host) return 0;
    panel->opened = true;
    LayOut(*panel);
    // Needs the size from LayOut and must come before PanelDraw, whose callbacks paint into this
    // buffer. Refilling with -1 also clears the pixels of an earlier open.
    panel->pixels.assign(static_cast<std::size_t>(panel->width) * panel->height, -1);
    PanelDraw(id, 0);
    const bool played = PlayScript(host->scene(), *panel, host->script);
    bool cancelled = !played;
    // A Cancel step anywhere in the script cancels the panel, whatever PlayScript returned.
    for (const PanelAction &action : host->script) {
        if (action.kind == PanelAction::Kind::Cancel) cancelled = true;
    }
    panel->accepted = !cancelled;
    return panel->accepted ? 1 : 0;
}

void DrawPixel(PanelId id, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t x,
               std::int32_t y) {
    PanelState *panel = AsPanel(id);
    if (!panel) return;
    // Clamping keeps a channel from spilling into its neighbours when packed: (300, 0, 16) becomes
    // 0xFF0010.
    const auto channel = [](std::int32_t v) { return std::clamp(v, 0, 255); };
    panel->PaintPixel(x, y, (channel(r) << 16) | (channel(g) << 8) | channel(b));
}

void DrawLine(PanelId id, std::int32_t color, std::int32_t x1, std::int32_t y1, std::int32_t x2,
              std::int32_t y2) {
    // Lines are recorded as given, in drawing order, and do not touch the pixel buffer; DrawText
    // does the same.
    if (PanelState *panel = AsPanel(id)) panel->lines.push_back({color, x1, y1, x2, y2});
}

void DrawText(PanelId id, const char *text, std::int32_t color, std::int32_t x, std::int32_t y) {
    if (PanelState *panel = AsPanel(id)) panel->texts.push_back({text ? text : "", color, x, y});
}

void DisplaySize(std::int32_t *width, std::int32_t *height) {
    if (width) *width = PanelHost::DisplayWidth;
    if (height) *height = PanelHost::DisplayHeight;
}

const DrawFuncs drawFuncs = {DrawPixel, DrawLine, DrawText, DisplaySize};

// The new panel belongs to whichever host is current at the call, and without one the result is
// null. The second argument is ignored.
PanelId PanelCreate(const char *title, void *) {
    PanelHost *host = PanelHost::Current();
    if (!host) return nullptr;
    auto panel = std::make_unique<PanelState>();
    panel->title = title ? title : "";
    host->panels.push_back(std::move(panel));
    return AsId(host->panels.back().get());
}
}  // namespace

void PanelState::PaintPixel(std::int32_t px, std::int32_t py, std::int32_t rgb) {
    // Points outside the panel are dropped. The buffer is stored row by row, so (5, 2) on a panel
    // 200 wide is entry 2 * 200 + 5 = 405.
    if (px < 0 || py < 0 || px >= width || py >= height) return;
    pixels[static_cast<std::size_t>(py) * width + px] = rgb;
}

namespace {
// The services are plain functions without a host argument, so PanelCreate and PanelOpen find
// their host through this pointer.
PanelHost *currentPanels = nullptr;
}  // namespace

PanelHost *PanelHost::Current() { return currentPanels; }

// Returning the former host lets a caller switch for a while and then put it back with a second
// call.
PanelHost *PanelHost::MakeCurrent(PanelHost *panels) {
    PanelHost *const was = currentPanels;
    currentPanels = panels;
    return was;
}

PanelHost::PanelHost(const Scene &scene) : scene_(scene), previous_(currentPanels) {
    currentPanels = this;
    // The entries are positional and must follow the member order of PanelServices.
    withDrawing_ = {PanelCreate,     PanelDestroy,     PanelOpen, PanelGet,  PanelSet,
                    PanelAddControl, PanelNextControl, PanelDraw, &drawFuncs};
    // Copied after the first table is filled, so the two differ only in the null drawing pointer.
    withoutDrawing_ = withDrawing_;
    withoutDrawing_.drawFuncs = nullptr;
}

PanelHost::~PanelHost() {
    // Steps back only if this host is still the current one; a host put in place by MakeCurrent or
    // a newer constructor stays.
    if (currentPanels == this) currentPanels = previous_;
}

// Both tables are members, so the pointer is good only as long as this host lives.
PanelServices *PanelHost::Services(bool withDrawing) {
    return withDrawing ? &withDrawing_ : &withoutDrawing_;
}

PanelState *PanelHost::LastOpened() const {
    // Searches from the newest created panel back and skips those never opened. Cancelled and
    // destroyed panels count too, because their opened flag stays set.
    for (auto it = panels.rbegin(); it != panels.rend(); ++it) {
        if ((*it)->opened) return it->get();
    }
    return nullptr;
}

// The whole name must match, including case.
std::optional<ControlKind> ControlKindNamed(const std::string &type) {
    for (const ControlKindName &named : ControlKindNames) {
        if (type == named.type) return named.kind;
    }
    return std::nullopt;
}

ControlBox DrawnBox(const ControlState &c) {
    // A button's width already includes its label: "Apply" gives 5 * 6 + 16 = 46. Adding
    // LabelWidth, as for the other kinds, would count the label twice.
    if (c.kind == ControlKind::Button) return {c.x, c.y, c.width, c.height};
    return {c.x, c.y, c.LabelWidth() + c.width, c.height};
}
