// Building panels and moving values into and out of their controls through the module-wide
// value and description records, and placing controls.
#pragma once

#include <cstdint>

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
