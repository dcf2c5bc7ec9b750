// Building panels and moving values into and out of their controls through the module-wide
// value and description records, and placing controls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/text_string.h"
#include "host/panels.h"

// Description records for the control types, filled in the module-wide record.
const ControlDesc *FloatDesc();
const ControlDesc *IntegerDesc(std::int32_t width = 0);
const ControlDesc *BooleanDesc();
const ControlDesc *RgbDesc();
const ControlDesc *EditDesc(std::int32_t width);
const ControlDesc *ButtonDesc(std::int32_t width = 0);
const ControlDesc *ChoiceDesc(const char *const *choices, std::int32_t flag = 0);
const ControlDesc *LinesDesc(const char *const *lines);
const ControlDesc *SliderDesc(std::int32_t width, std::int32_t minimum, std::int32_t maximum);
const ControlDesc *ItemListDesc(HostGlobalFunc global, std::int32_t kind);
const ControlDesc *AreaDesc(std::int32_t width, std::int32_t height);

// Control values (tag 4) through the module-wide value records.
void SetInteger(PanelControl *control, std::int32_t value);
std::int32_t GetInteger(PanelControl *control);
void SetNumber(PanelControl *control, double value);
double GetNumber(PanelControl *control);
void SetRgb(PanelControl *control, std::int32_t red, std::int32_t green, std::int32_t blue);
void GetRgb(PanelControl *control, std::int32_t rgb[3]);
void SetText(PanelControl *control, const char *text);
// Copies at most size - 1 characters of the control's text into buffer.
void GetText(PanelControl *control, char *buffer, std::int32_t size);

// Integer, pointer and callback attributes of a control.
void SetControlAttribute(PanelControl *control, std::int32_t tag, std::int32_t value);
std::int32_t GetControlAttribute(PanelControl *control, std::int32_t tag);
void SetControlPointer(PanelControl *control, std::int32_t tag, void *pointer);
void SetControlCallback(PanelControl *control, std::int32_t tag, void (*function)(void));

// The same for panels.
void SetPanelAttribute(const PanelServices *panels, PanelId panel, std::int32_t tag,
                       std::int32_t value);
std::int32_t GetPanelAttribute(const PanelServices *panels, PanelId panel, std::int32_t tag);
void SetPanelPointer(const PanelServices *panels, PanelId panel, std::int32_t tag, void *pointer);
void SetPanelCallback(const PanelServices *panels, PanelId panel, std::int32_t tag,
                      void (*function)(void));

// x when x > 0 and y when y > 0; 0 or less keeps the panel's own placement.
void PlaceControl(PanelControl *control, std::int32_t x, std::int32_t y);

// Moves the control so that its label ends at column (where its field begins); y when not 0.
void AlignControl(PanelControl *control, std::int32_t column, std::int32_t y);

// Walks a panel's controls in creation order, from the first.
class ControlWalk {
public:
    ControlWalk(const PanelServices *panels, PanelId panel) : panels_(panels), panel_(panel) {}
    // The next control, or null after the last.
    PanelControl *Next();

private:
    const PanelServices *panels_;
    PanelId panel_;
    PanelControl *current_ = nullptr;
    bool started_ = false;
};

// A choice list built from a table whose rows carry their choice text in `choice`: the texts in
// row order, ending with null, as a choice description takes them.
template <std::size_t Count>
struct ChoiceTexts {
    const char *texts[Count + 1];
};
template <typename Row, std::size_t Count>
constexpr ChoiceTexts<Count> ChoicesOf(const Row (&rows)[Count]) {
    ChoiceTexts<Count> choices{};
    for (std::size_t i = 0; i < Count; ++i) choices.texts[i] = rows[i].choice;
    choices.texts[Count] = nullptr;
    return choices;
}

// Adds a panel's controls in order, each placed and then set to its value: one call per
// control. Placement: the panel's own, unless FieldsAt or NextBeside says otherwise.
class PanelBuilder {
public:
    PanelBuilder(const PanelServices *panels, PanelId panel) : panels_(panels), panel_(panel) {}

    // The controls added from here on have their fields at column (0: the panel's placement).
    PanelBuilder &FieldsAt(std::int32_t column) {
        column_ = column;
        return *this;
    }
    // The next control only: its field at column, on the row of `control`.
    PanelBuilder &NextBeside(PanelControl *control, std::int32_t column) {
        besideColumn_ = column;
        besideY_ = GetControlAttribute(control, ControlY);
        return *this;
    }

    // A float control showing value.
    PanelControl *Number(const char *label, double value);
    // A float control showing a fraction as a percentage (single-precision factor).
    PanelControl *Percent(const char *label, float fraction);
    // A number control.
    PanelControl *Integer(const char *label, std::int32_t value);
    // A check box.
    PanelControl *Flag(const char *label, std::int32_t value);
    // A popup menu and a row of choice buttons, showing the choice at index.
    PanelControl *Popup(const char *label, const char *const *choices, std::int32_t index);
    PanelControl *Choice(const char *label, const char *const *choices, std::int32_t index,
                         std::int32_t flag = 0);
    // A colour control, from channels or from three bytes.
    PanelControl *Color(const char *label, std::int32_t red, std::int32_t green, std::int32_t blue);
    PanelControl *Color(const char *label, const std::uint8_t rgb[3]) {
        return Color(label, rgb[0], rgb[1], rgb[2]);
    }
    // A list of the scene's items of one kind, showing item.
    PanelControl *ItemList(const char *label, HostGlobalFunc global, std::int32_t kind,
                           ItemId item);
    // A text field `width` characters wide.
    PanelControl *Edit(const char *label, std::int32_t width, const char *text);

    // A control of any type, placed, its value not set.
    PanelControl *Add(const char *type, const ControlDesc *desc, const char *label);

private:
    const PanelServices *panels_;
    PanelId panel_;
    std::int32_t column_ = 0;
    std::int32_t besideColumn_ = 0;
    std::int32_t besideY_ = 0;
};

// Takes a panel's values back in creation order: one call per control, each converting the
// control's value to the field it fills.
class PanelReader {
public:
    PanelReader(const PanelServices *panels, PanelId panel) : walk_(panels, panel) {}

    // A float control's value; a single-precision field takes it rounded.
    void Number(double &field) { field = GetNumber(Next()); }
    void Number(float &field) { field = static_cast<float>(GetNumber(Next())); }
    // A percentage as a fraction (single-precision factor), rounded to single precision.
    float Percent() { return static_cast<float>(GetNumber(Next()) * 0.01f); }
    // An integer control's value converted to the field's type (unsigned: its low bits).
    template <typename Field>
    void Integer(Field &field) {
        field = static_cast<Field>(GetInteger(Next()));
    }
    // A check box: whether it is on, or 1 / 0 into a field.
    bool Flag() { return GetInteger(Next()) != 0; }
    template <typename Field>
    void Flag(Field &field) {
        field = Flag() ? 1 : 0;
    }
    // A colour control's channels converted to the field's type (unsigned: their low bits).
    template <typename Channel>
    void Color(Channel (&rgb)[3]) {
        std::int32_t value[3];
        GetRgb(Next(), value);
        for (int c = 0; c < 3; ++c) rgb[c] = static_cast<Channel>(value[c]);
    }
    // A text field's text, at most bufferSize - 1 characters.
    void Text(TextString &text, std::int32_t bufferSize);

    // The next control, or null after the last.
    PanelControl *Next() { return walk_.Next(); }

private:
    ControlWalk walk_;
};
