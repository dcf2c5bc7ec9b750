// "LWPanelServices": modal panels, their controls and drawing, as the host's panels module
// offers them. Plain C data only.
#pragma once

#include <cstddef>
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

// Value records carried into or out of a panel or control: the type, then the value laid out
// as that type has it.
struct IntegerValue {
    std::int32_t type;  // ValueInteger: value[0]; ValueRgb: all three
    std::int32_t value[3];
};
struct FloatValue {
    std::int32_t type;  // ValueFloat
    double value;
};
struct TextValue {
    std::int32_t type;  // ValueText
    char *buffer;       // length bytes
    std::int32_t length;
};
struct PointerValue {
    std::int32_t type;  // ValuePointer
    void *pointer;
};
struct FunctionValue {
    std::int32_t type;       // ValueFunction
    void (*function)(void);  // a callback, cast back to its type by the user
};

// Any value record; type (the first word of each) says which it is.
union PanelValue {
    std::int32_t type;
    IntegerValue integer;
    FloatValue number;
    TextValue text;
    PointerValue pointer;
    FunctionValue function;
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

// The words after the type code, by control type.
struct ChoiceDescWords {
    const char *const *choices;  // texts ending with null
    std::int32_t flag;           // 0 or 1
};
struct SliderDescWords {
    std::int32_t width;
    std::int32_t minimum;
    std::int32_t maximum;
};
struct ItemListDescWords {
    HostGlobalFunc global;
    std::int32_t itemKind;  // 0 objects, 1 lights
    std::int32_t zero[3];
};
struct AreaDescWords {
    std::int32_t width;
    std::int32_t height;
};

// Description of a control: a type code, then the words its type takes, in order.
struct ControlDesc {
    std::int32_t type;
    union {
        std::int32_t width;          // DescText, DescInteger: width in characters
        ChoiceDescWords choice;      // DescChoice
        const char *const *lines;    // DescLines: texts ending with null
        SliderDescWords slider;      // DescSlider
        ItemListDescWords itemList;  // DescItemList
        AreaDescWords area;          // DescArea
    };
};

// Control type names, as addControl takes them.
constexpr char ControlTypeArea[] = "AreaControl";
constexpr char ControlTypeBool[] = "BoolControl";
constexpr char ControlTypeButton[] = "ButtonControl";
constexpr char ControlTypeChoice[] = "ChoiceControl";
constexpr char ControlTypeEdit[] = "EditControl";
constexpr char ControlTypeFloat[] = "FloatControl";
constexpr char ControlTypeItemList[] = "LWListControl";
constexpr char ControlTypeRgb[] = "MiniRGBControl";
constexpr char ControlTypeNumber[] = "NumControl";
constexpr char ControlTypePopup[] = "PopupControl";
constexpr char ControlTypeSlider[] = "SliderControl";
constexpr char ControlTypeText[] = "TextControl";

struct PanelControl {
    void (*get)(PanelControl *control, std::int32_t tag, PanelValue *value);
    void (*set)(PanelControl *control, std::int32_t tag, const PanelValue *value);
    void (*draw)(PanelControl *control, std::int32_t mode);
    // The panels module's own: what it keeps for the control. Tools never read it.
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

// Bits of open's flags.
enum : std::int32_t {
    PanelOpenBlocking = 1,  // open returns only when the user closes the panel
    PanelOpenCancel = 2,    // the panel offers Cancel beside OK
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

// On the host's own platform a description is a type code and then 32-bit words: the first word
// after the code is the width, the choice list, the text lines or the item list's function.
static_assert(sizeof(void *) != 4 || offsetof(ControlDesc, width) == 4, "words follow the code");
static_assert(sizeof(void *) != 4 || sizeof(ControlDesc) == 6 * 4, "code and up to five words");
// Likewise a value record: its type, then the value.
static_assert(sizeof(void *) != 4 ||
                  (offsetof(IntegerValue, value) == 4 && offsetof(TextValue, buffer) == 4 &&
                   offsetof(PointerValue, pointer) == 4),
              "the value follows the type");
