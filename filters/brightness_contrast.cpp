/*
 * Changes the brightness and contrast of a rendered frame, each amount being a constant percentage
 * or one driven by a control object's axis. The filter activation fills a handler with the
 * callbacks below, while the interface activation edits the same instance type through a panel.
 * For each frame, Process turns the two amounts into fractions, builds a 256-entry table with
 * AdjustChannel and maps the pixels through it. Load and Save must keep the same record order, as
 * must BuildPanel and ReadPanel their control order.
 */
#include "filters/brightness_contrast.h"

#include "common/control_object.h"
#include "common/filter_rows.h"
#include "common/memory.h"
#include "common/panel_controls.h"
#include "common/record_io.h"
#include "module/activation.h"
#include "module/shared_callbacks.h"

namespace {

constexpr char Title[] = "Glimmerkit - Brightness/Contrast";
// Room for the whole number line: two 16-bit numbers of up to 5 digits, two %g values of up to 12
// characters and three spaces make 37 at most, plus the NUL.
constexpr std::int32_t NumberLineSize = 64;
constexpr std::int32_t ReadLineSize = 255;
constexpr double InverseOf255 = 0.00392156862745098;

BrightnessContrastInstance *AsBrightnessContrast(Instance instance) {
    return static_cast<BrightnessContrastInstance *>(instance);
}

// One colour channel through contrast k and brightness b (both fractions, b clamped).
std::uint8_t AdjustChannel(std::uint8_t c, double k, double b) {
    // Contrast works on a 0 to 1 scale so that it can pivot on the mid-level 0.5.
    const double u = c * InverseOf255;
    double v = u;
    if (k != 0.0) {
        // The limits are single-precision constants; k itself stays 64-bit.
        double clamped = k;
        if (clamped < -1.0f) clamped = -1.0f;
        // Staying below 1 keeps the divisor 1 - clamped above zero. At this limit the slope is
        // about 100000, so 127 goes to 0 and 128 to 255.
        if (clamped > 0.99999f) clamped = 0.99999f;
        if (clamped < 0.0) {
            // Negative contrast pulls values toward the middle: k = -0.5 takes 191 to 63.5 * 0.5 +
            // 127.5 = 159.25, stored as 159. At -1 every value lands on 127.5 before brightness is
            // added.
            v = (u - 0.5) * (clamped + 1.0) + 0.5;
        } else {
            // Positive contrast pushes values away from the middle: k = 0.5 takes 191 to 63.5 /
            // 0.5 + 127.5 = 254.5, stored as 254.
            v = (u - 0.5) / (1.0 - clamped) + 0.5;
        }
    }
    double w = v * 255.0;
    // Brightness is a plain shift added after contrast, so contrast does not scale it; b = 0.2
    // adds 51 levels.
    w += b * 255.0;
    // Both limits must come before the cast, since converting a value outside the byte's range is
    // undefined; the cast itself drops the fraction.
    if (w < 0.0) w = 0.0;
    if (w > 255.0) w = 255.0;
    return static_cast<std::uint8_t>(w);
}

// Callbacks in slot order.

Instance Create() { return NewInstance<BrightnessContrastInstance>(); }

void Destroy(Instance instance) { DeleteInstance(AsBrightnessContrast(instance)); }

const char *Copy(Instance source, Instance destination) {
    const BrightnessContrastInstance *from = AsBrightnessContrast(source);
    BrightnessContrastInstance *to = AsBrightnessContrast(destination);
    // The names are a cache of the items and are not copied.
    to->brightnessItem = from->brightnessItem;
    to->contrastItem = from->contrastItem;
    to->brightnessAxis = from->brightnessAxis;
    to->contrastAxis = from->contrastAxis;
    to->brightnessValue = from->brightnessValue;
    to->contrastValue = from->contrastValue;
    return nullptr;
}

const char *Load(Instance instance, const SceneReader *reader) {
    BrightnessContrastInstance *bc = AsBrightnessContrast(instance);
    // Records are read in the order Save writes them: brightness object, contrast object, then the
    // line of numbers.
    LoadControlObject(reader, bc->brightnessObjectName, bc->brightnessItem);
    LoadControlObject(reader, bc->contrastObjectName, bc->contrastItem);
    char line[ReadLineSize];
    ReadRecord(reader, line, ReadLineSize);
    // A missing or unreadable field ends the reading, and that field and those after it keep the
    // values the instance already had. An empty record therefore changes none of the four.
    FieldReader(line)
        .Unsigned16(bc->brightnessAxis)
        .Unsigned16(bc->contrastAxis)
        .Float(bc->brightnessValue)
        .Float(bc->contrastValue);
    return nullptr;
}

const char *Save(Instance instance, const SceneWriter *writer) {
    BrightnessContrastInstance *bc = AsBrightnessContrast(instance);
    SaveControlObject(writer, bc->brightnessObjectName, bc->brightnessItem);
    SaveControlObject(writer, bc->contrastObjectName, bc->contrastItem);
    RecordText record(NumberLineSize);
    record.Unsigned(bc->brightnessAxis).Space().Unsigned(bc->contrastAxis).Space();
    // The spaces matter: FieldReader tells neighbouring numbers apart by them.
    record.Number(bc->brightnessValue).Space().Number(bc->contrastValue);
    record.WriteTo(writer);
    return nullptr;
}

void Process(Instance instance, const FilterJob *job) {
    const BrightnessContrastInstance *bc = AsBrightnessContrast(instance);
    const ItemInfoFuncs *items = LookupService<ItemInfoFuncs>(ServiceItemInfo);
    // A chosen control object cannot be read without the item service, so the frame passes
    // through. Beyond this point items may be null only when neither object is set.
    if (!items && (bc->brightnessItem != 0 || bc->contrastItem != 0)) {
        FilterPassThrough(job);
        return;
    }

    // Amounts for this frame, as fractions.
    double b = ControlledPercent(items, bc->brightnessItem, bc->brightnessAxis, bc->brightnessValue,
                                 job->time) *
               0.01;
    // A brightness of 250 % acts as 100 %, a shift of the full 255 levels. Contrast is not limited
    // here because AdjustChannel does it.
    if (b < -1.0) b = -1.0;
    if (b > 1.0) b = 1.0;
    const double k =
        ControlledPercent(items, bc->contrastItem, bc->contrastAxis, bc->contrastValue, job->time) *
        0.01;

    // Every channel value maps the same way within a frame.
    std::uint8_t table[256];
    // The result depends only on the channel value, k and b, so 256 calculations replace three for
    // each pixel.
    for (int c = 0; c < 256; ++c) table[c] = AdjustChannel(static_cast<std::uint8_t>(c), k, b);

    // Row and column are ignored, as position plays no part. The lambdas hold the table by
    // reference, so they may run only while this call of Process is active.
    MapFrameRows(job, [&](std::int32_t) {
        return [&](std::int32_t, std::uint8_t rgb[3]) {
            rgb[0] = table[rgb[0]];
            rgb[1] = table[rgb[1]];
            rgb[2] = table[rgb[2]];
        };
    });
}

const char *Description(Instance) { return Title; }

const ItemId *UseItems(Instance instance) {
    // One list shared by all instances: it must outlive the call, and the next call that finds an
    // item set overwrites it.
    static ItemId list[3];
    const BrightnessContrastInstance *bc = AsBrightnessContrast(instance);
    if (bc->brightnessItem == 0 && bc->contrastItem == 0) return nullptr;
    list[0] = bc->brightnessItem;
    list[1] = bc->contrastItem;
    list[2] = 0;
    return list;
}

void ChangeId(Instance instance, const ItemId *ids) {
    BrightnessContrastInstance *bc = AsBrightnessContrast(instance);
    if (!ids) return;
    // Replacements are taken by position, brightness before contrast as in UseItems; the entries
    // at even positions are not compared with the current items.
    bc->brightnessItem = ids[1];
    if (ids[2] != 0) bc->contrastItem = ids[3];
}

// Options panel.

void BuildPanel(const PanelServices *panels, PanelId panel, HostGlobalFunc global,
                const BrightnessContrastInstance &bc) {
    PanelBuilder add(panels, panel);
    add.ItemList("Brightness control object:", global, ItemKindObject, bc.brightnessItem);
    add.Popup("Brightness control axis:", ControlAxisChoices, bc.brightnessAxis);
    add.Number("Constant brightness value (%):", bc.brightnessValue);
    add.ItemList("Contrast control object:", global, ItemKindObject, bc.contrastItem);
    add.Popup("Contrast control axis:", ControlAxisChoices, bc.contrastAxis);
    add.Number("Constant contrast value (%):", bc.contrastValue);
}

void ReadPanel(const PanelServices *panels, PanelId panel, BrightnessContrastInstance &bc) {
    // These reads name no control, so their order has to follow the additions in BuildPanel; a
    // control added there needs its read at the same place here.
    PanelReader read(panels, panel);
    read.Integer(bc.brightnessItem);
    read.Integer(bc.brightnessAxis);
    read.Number(bc.brightnessValue);
    read.Integer(bc.contrastItem);
    read.Integer(bc.contrastAxis);
    read.Number(bc.contrastValue);
}

}  // namespace

std::int32_t ActivateBrightnessContrastFilter(std::int32_t version, HostGlobalFunc global,
                                              void *local, void * /*serverData*/) {
    // Value-initialised, so slots not assigned below are null or zero.
    ImageFilterHandler handler{};
    handler.create = Create;
    handler.destroy = Destroy;
    handler.copy = Copy;
    handler.load = Load;
    handler.save = Save;
    handler.process = Process;
    handler.flags = ReturnNull(handler.flags);
    handler.description = Description;
    handler.useItems = UseItems;
    handler.changeID = ChangeId;
    return ActivateHandler(version, global, local, handler);
}

std::int32_t ActivateBrightnessContrastInterface(std::int32_t /*version*/, HostGlobalFunc global,
                                                 void *local, void * /*serverData*/) {
    // Here local is the instance being edited, and both lambdas work on it directly rather than on
    // a copy.
    BrightnessContrastInstance *bc = AsBrightnessContrast(local);
    return RunInterfacePanel(
        global, Title,
        [&](const PanelServices *panels, PanelId panel) { BuildPanel(panels, panel, global, *bc); },
        [&](const PanelServices *panels, PanelId panel) { ReadPanel(panels, panel, *bc); },
        PanelNeeds::PanelsAndDrawing);
}
