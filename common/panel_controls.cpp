/*
 * Passes data to the host's panel functions through one shared description record and one shared
 * value record. Each setter or getter clears the value record, sets its type and then makes the
 * host call, so the record serves one call at a time. PanelBuilder creates and places a control
 * through Add, and its typed methods then write the starting value. PanelReader steps through the
 * same controls with ControlWalk, so its calls must follow the order in which the controls were
 * added. A description must be used before the next one is requested, since both occupy the same
 * record.
 */
#include "common/panel_controls.h"

#include <cstring>
#include <vector>

namespace {
// The module-wide description and value records.
ControlDesc description;
PanelValue value;

// A zero-filled description of that type; the caller fills the type's words.
const ControlDesc *Describe(std::int32_t type) {
    // Clears what the previous control type left behind, so fields the caller does not fill read
    // as 0.
    std::memset(&description, 0, sizeof description);
    description.type = type;
    return &description;
}

// Hands out the shared record by reference, so the next call overwrites it. Callers finish their
// host call and copy any result out before another value is requested.
PanelValue &Value(std::int32_t type) {
    std::memset(&value, 0, sizeof value);
    value.type = type;
    return value;
}
}  // namespace

const ControlDesc *FloatDesc() { return Describe(DescFloat); }

const ControlDesc *IntegerDesc(std::int32_t width) {
    Describe(DescInteger);
    description.width = width;
    return &description;
}

const ControlDesc *BooleanDesc() { return Describe(DescBoolean); }

const ControlDesc *RgbDesc() { return Describe(DescRgb); }

const ControlDesc *EditDesc(std::int32_t width) {
    Describe(DescText);
    description.width = width;
    return &description;
}

// A button has no description type of its own here: it uses the integer record, with type
// DescInteger.
const ControlDesc *ButtonDesc(std::int32_t width) { return IntegerDesc(width); }

// Only the pointer to choices goes into the record, not the texts, so the array must stay alive as
// long as the host reads it.
const ControlDesc *ChoiceDesc(const char *const *choices, std::int32_t flag) {
    Describe(DescChoice);
    description.choice = {choices, flag};
    return &description;
}

const ControlDesc *LinesDesc(const char *const *lines) {
    Describe(DescLines);
    description.lines = lines;
    return &description;
}

const ControlDesc *SliderDesc(std::int32_t width, std::int32_t minimum, std::int32_t maximum) {
    Describe(DescSlider);
    description.slider = {width, minimum, maximum};
    return &description;
}

const ControlDesc *ItemListDesc(HostGlobalFunc global, std::int32_t kind) {
    Describe(DescItemList);
    description.itemList = {global, kind, {0, 0, 0}};
    return &description;
}

const ControlDesc *AreaDesc(std::int32_t width, std::int32_t height) {
    Describe(DescArea);
    description.area = {width, height};
    return &description;
}

void SetInteger(PanelControl *control, std::int32_t v) {
    SetControlAttribute(control, ControlValue, v);
}

std::int32_t GetInteger(PanelControl *control) {
    return GetControlAttribute(control, ControlValue);
}

void SetNumber(PanelControl *control, double number) {
    if (!control) return;
    PanelValue &v = Value(ValueFloat);
    v.number.value = number;
    control->set(control, ControlValue, &v);
}

// The record is zeroed before the host fills it, so a control that writes nothing reads as 0.0,
// the same answer as a null control.
double GetNumber(PanelControl *control) {
    if (!control) return 0.0;
    PanelValue &v = Value(ValueFloat);
    control->get(control, ControlValue, &v);
    return v.number.value;
}

void SetRgb(PanelControl *control, std::int32_t red, std::int32_t green, std::int32_t blue) {
    if (!control) return;
    PanelValue &v = Value(ValueRgb);
    v.integer.value[0] = red;
    v.integer.value[1] = green;
    v.integer.value[2] = blue;
    control->set(control, ControlValue, &v);
}

void GetRgb(PanelControl *control, std::int32_t rgb[3]) {
    // Cleared before the null test, so a missing control gives black and the caller never sees
    // uninitialised channels.
    rgb[0] = rgb[1] = rgb[2] = 0;
    if (!control) return;
    PanelValue &v = Value(ValueRgb);
    control->get(control, ControlValue, &v);
    std::memcpy(rgb, v.integer.value, sizeof v.integer.value);
}

void SetText(PanelControl *control, const char *text) {
    if (!control) return;
    PanelValue &v = Value(ValueText);
    // The value record has one non-const buffer field for both directions, hence the cast; here it
    // carries text to the host. Null text is sent as an empty string.
    v.text.buffer = const_cast<char *>(text ? text : "");
    // The length includes the terminator, so "abc" is sent as 4.
    v.text.length = static_cast<std::int32_t>(std::strlen(v.text.buffer)) + 1;
    control->set(control, ControlValue, &v);
}

// A size of 0 or less leaves buffer untouched. Otherwise it is made an empty string first, which
// is what a null control or a host that writes nothing leaves behind.
void GetText(PanelControl *control, char *buffer, std::int32_t size) {
    if (size <= 0) return;
    buffer[0] = '\0';
    if (!control) return;
    PanelValue &v = Value(ValueText);
    v.text.buffer = buffer;
    v.text.length = size;
    control->get(control, ControlValue, &v);
    // Ends the text even when the host fills the whole buffer: with size 8, at most characters 0
    // to 6 remain.
    buffer[size - 1] = '\0';
}

// The common path for integers: SetInteger comes through here with the ControlValue tag, and
// placement with ControlX and ControlY. A null control is ignored, so callers can pass on a failed
// addControl result unchecked.
void SetControlAttribute(PanelControl *control, std::int32_t tag, std::int32_t integer) {
    if (!control) return;
    PanelValue &v = Value(ValueInteger);
    v.integer.value[0] = integer;
    control->set(control, tag, &v);
}

std::int32_t GetControlAttribute(PanelControl *control, std::int32_t tag) {
    if (!control) return 0;
    PanelValue &v = Value(ValueInteger);
    control->get(control, tag, &v);
    return v.integer.value[0];
}

void SetControlPointer(PanelControl *control, std::int32_t tag, void *pointer) {
    if (!control) return;
    PanelValue &v = Value(ValuePointer);
    v.pointer.pointer = pointer;
    control->set(control, tag, &v);
}

void SetControlCallback(PanelControl *control, std::int32_t tag, void (*function)(void)) {
    if (!control) return;
    PanelValue &v = Value(ValueFunction);
    v.function.function = function;
    control->set(control, tag, &v);
}

// Panel attributes go through the panels table with the panel's id, while control attributes go
// through functions on the control itself. The table must not be null.
void SetPanelAttribute(const PanelServices *panels, PanelId panel, std::int32_t tag,
                       std::int32_t integer) {
    PanelValue &v = Value(ValueInteger);
    v.integer.value[0] = integer;
    panels->set(panel, tag, &v);
}

std::int32_t GetPanelAttribute(const PanelServices *panels, PanelId panel, std::int32_t tag) {
    PanelValue &v = Value(ValueInteger);
    panels->get(panel, tag, &v);
    return v.integer.value[0];
}

void SetPanelPointer(const PanelServices *panels, PanelId panel, std::int32_t tag, void *pointer) {
    PanelValue &v = Value(ValuePointer);
    v.pointer.pointer = pointer;
    panels->set(panel, tag, &v);
}

void SetPanelCallback(const PanelServices *panels, PanelId panel, std::int32_t tag,
                      void (*function)(void)) {
    PanelValue &v = Value(ValueFunction);
    v.function.function = function;
    panels->set(panel, tag, &v);
}

void PlaceControl(PanelControl *control, std::int32_t x, std::int32_t y) {
    if (!control) return;
    // The coordinates are tested separately, so x 0 with y 40 moves the control vertically only.
    if (x > 0) SetControlAttribute(control, ControlX, x);
    if (y > 0) SetControlAttribute(control, ControlY, y);
}

// The label width comes from the host, so the control must already exist with its label. With
// column 120 and a label 45 wide, x becomes 75 and the field starts at 120. Unlike in
// PlaceControl, a negative y is applied; only 0 keeps the row.
void AlignControl(PanelControl *control, std::int32_t column, std::int32_t y) {
    if (!control) return;
    const std::int32_t labelWidth = GetControlAttribute(control, ControlLabelWidth);
    SetControlAttribute(control, ControlX, column - labelWidth);
    if (y != 0) SetControlAttribute(control, ControlY, y);
}

PanelControl *ControlWalk::Next() {
    // current_ is null both before the first control and after the last, and started_ tells the
    // two apart. Without it, a call after the end would pass null to nextControl again and restart
    // at the first control.
    if (started_ && !current_) return nullptr;
    current_ = panels_->nextControl(panel_, current_);
    started_ = true;
    return current_;
}

// A pending NextBeside request wins over the FieldsAt column and is used up by this one control,
// even if the host returned null; later controls go back to column_. Alignment comes before the
// typed methods set the value.
PanelControl *PanelBuilder::Add(const char *type, const ControlDesc *desc, const char *label) {
    PanelControl *control = panels_->addControl(panel_, type, desc, label);
    if (besideColumn_ != 0) {
        AlignControl(control, besideColumn_, besideY_);
        besideColumn_ = 0;
    } else if (column_ != 0) {
        AlignControl(control, column_, 0);
    }
    return control;
}

PanelControl *PanelBuilder::Number(const char *label, double number) {
    PanelControl *control = Add(ControlTypeFloat, FloatDesc(), label);
    SetNumber(control, number);
    return control;
}

PanelControl *PanelBuilder::Percent(const char *label, float fraction) {
    // The product is formed in single precision and then widened for Number, so a fraction of 0.25
    // shows as 25. PanelReader::Percent scales back by 0.01.
    return Number(label, fraction * 100.0f);
}

PanelControl *PanelBuilder::Integer(const char *label, std::int32_t integer) {
    PanelControl *control = Add(ControlTypeNumber, IntegerDesc(), label);
    SetInteger(control, integer);
    return control;
}

PanelControl *PanelBuilder::Flag(const char *label, std::int32_t flag) {
    PanelControl *control = Add(ControlTypeBool, BooleanDesc(), label);
    SetInteger(control, flag);
    return control;
}

PanelControl *PanelBuilder::Popup(const char *label, const char *const *choices,
                                  std::int32_t index) {
    PanelControl *control = Add(ControlTypePopup, ChoiceDesc(choices), label);
    SetInteger(control, index);
    return control;
}

PanelControl *PanelBuilder::Choice(const char *label, const char *const *choices,
                                   std::int32_t index, std::int32_t flag) {
    PanelControl *control = Add(ControlTypeChoice, ChoiceDesc(choices, flag), label);
    SetInteger(control, index);
    return control;
}

PanelControl *PanelBuilder::Color(const char *label, std::int32_t red, std::int32_t green,
                                  std::int32_t blue) {
    PanelControl *control = Add(ControlTypeRgb, RgbDesc(), label);
    SetRgb(control, red, green, blue);
    return control;
}

PanelControl *PanelBuilder::ItemList(const char *label, HostGlobalFunc global, std::int32_t kind,
                                     ItemId item) {
    PanelControl *control = Add(ControlTypeItemList, ItemListDesc(global, kind), label);
    // The item's id is sent as the control's integer value, so PanelReader::Integer can read it
    // back into an id field.
    SetInteger(control, static_cast<std::int32_t>(item));
    return control;
}

PanelControl *PanelBuilder::Edit(const char *label, std::int32_t width, const char *text) {
    PanelControl *control = Add(ControlTypeEdit, EditDesc(width), label);
    SetText(control, text);
    return control;
}

void PanelReader::Text(TextString &text, std::int32_t bufferSize) {
    // At least one byte is kept, so GetText has room for the terminator. A bufferSize of 0
    // therefore gives empty text, yet still steps past the control and keeps later reads in line.
    std::vector<char> buffer(static_cast<std::size_t>(bufferSize > 0 ? bufferSize : 1));
    GetText(Next(), buffer.data(), static_cast<std::int32_t>(buffer.size()));
    text = buffer.data();
}
