// "LWPanelServices": modal panels, their controls and drawing, as the host's panels module
// offers them. Plain C data only.
#pragma once

#include <cstdint>

#include "host/services.h"

extern "C" {

typedef struct PanelOpaque *PanelId;
struct PanelControl;

// Callbacks a panel or control can carry.
typedef void (*PanelDrawFunc)(PanelId panel, void *userData, std::int32_t mode);
typedef void (*PanelCallbackFunc)(PanelId panel, void *userData);
typedef void (*ControlDrawFunc)(PanelControl *control, void *userData, std::int32_t mode);
typedef void (*ControlEventFunc)(PanelControl *control, void *userData);

// Value record types.
enum : std::int32_t {
    ValueText = 1,
    ValueInteger = 2,
    ValueFloat = 3,
    ValueRgb = 5,
    ValuePointer = 6,
    ValueFunction = 7,
};

// A value carried into or out of a panel or control; type says which member holds it.
struct PanelValue {
    std::int32_t type;
    std::int32_t integers[3];  // ValueInteger: [0]; ValueRgb: all three
    double number;             // ValueFloat
    char *text;                // ValueText: buffer of textLength bytes
    std::int32_t textLength;
    void *pointer;             // ValuePointer
    void (*function)(void);    // ValueFunction: a callback, cast back to its type by the user
};

// Panel attribute tags.
enum : std::int32_t {
    PanelX = 0,
    PanelY = 1,
    PanelWidth = 2,
    PanelHeight = 3,
    PanelDrawCallback = 7,
    PanelUserData = 12,
    PanelSecondCallback = 15,
};

// Control attribute tags.
enum : std::int32_t {
    ControlX = 0,
    ControlY = 1,
    ControlValue = 4,
    ControlAreaX = 5,
    ControlAreaY = 6,
    ControlLabelWidth = 9,
    ControlDrawCallback = 13,
    ControlEventCallback = 14,
    ControlUserData = 16,
};

// Description record type codes.
enum : std::int32_t {
    DescText = 1,
    DescInteger = 2,
    DescFloat = 3,
    DescRgb = 5,
    DescBoolean = 8,
    DescChoice = 9,
    DescLines = 12,
    DescSlider = 15,
    DescItemList = 16,
    DescArea = 19,
};

// Description of a control: a type code, then the words its type uses.
struct ControlDesc {
    std::int32_t type;
    std::int32_t width;          // edit and number width, slider width, area width
    std::int32_t height;         // area height
    std::int32_t minimum;        // slider range
    std::int32_t maximum;
    const char *const *choices;  // choice list ending with null
    std::int32_t choiceFlag;     // the word after the choice list (0 or 1)
    const char *const *lines;    // text lines ending with null
    HostGlobalFunc global;       // item list
    std::int32_t itemKind;       // item list: 0 objects, 1 lights
};

struct PanelControl {
    void (*get)(PanelControl *control, std::int32_t tag, PanelValue *value);
    void (*set)(PanelControl *control, std::int32_t tag, const PanelValue *value);
    void (*draw)(PanelControl *control, std::int32_t mode);
    void *hostData;
};

// Panel colour used for lines and texts drawn by tools.
enum : std::int32_t { PanelColorDetail = 0x1003 };

struct DrawFuncs {
    void (*drawPixel)(PanelId panel, std::int32_t red, std::int32_t green, std::int32_t blue,
                      std::int32_t x, std::int32_t y);
    void (*drawLine)(PanelId panel, std::int32_t color, std::int32_t x1, std::int32_t y1,
                     std::int32_t x2, std::int32_t y2);
    void (*drawText)(PanelId panel, const char *text, std::int32_t color, std::int32_t x,
                     std::int32_t y);
    void (*displaySize)(std::int32_t *width, std::int32_t *height);
};

struct PanelServices {
    PanelId (*create)(const char *title, void *reserved);
    void (*destroy)(PanelId panel);
    // Modal; non-zero when the user accepted.
    std::int32_t (*open)(PanelId panel, std::int32_t flags);
    void (*get)(PanelId panel, std::int32_t tag, PanelValue *value);
    void (*set)(PanelId panel, std::int32_t tag, const PanelValue *value);
    PanelControl *(*addControl)(PanelId panel, const char *controlType, const ControlDesc *desc,
                                const char *label);
    // The control after control; the first one for null.
    PanelControl *(*nextControl)(PanelId panel, PanelControl *control);
    void (*draw)(PanelId panel, std::int32_t mode);
    // Null when the panels module has no drawing functions.
    const DrawFuncs *drawFuncs;
};

}  // extern "C"
