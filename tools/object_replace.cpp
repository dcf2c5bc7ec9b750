#include "tools/object_replace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/item_lookup.h"
#include "common/memory.h"
#include "common/panel_controls.h"
#include "common/random_wave.h"
#include "common/record_io.h"
#include "module/activation.h"
#include "module/global.h"
#include "platform/native_file.h"

namespace {

constexpr char Title[] = "Glimmerkit - Object Replacement";
constexpr std::int32_t NumbersRecordSize = 128;
constexpr std::int32_t TextBufferSize = 255;
// Widest decimal of an unsigned 32-bit number.
constexpr std::uint32_t LongestNumber = 10;
// Wider numbers make names longer than any file name the platform opens; such a width is
// treated like a number buffer that cannot be reserved.
constexpr std::uint32_t WidestSequence = 4096;

ObjectReplaceInstance *AsReplace(Instance instance) {
    return static_cast<ObjectReplaceInstance *>(instance);
}

const ItemInfoFuncs *ItemInfo() { return LookupService<ItemInfoFuncs>(ServiceItemInfo); }

// The sequence number for a control position: truncated toward zero, taken unsigned, then
// wrapped into the loop range when it holds more than one number (all unsigned 32-bit).
std::uint32_t SequenceNumber(const ObjectReplaceInstance &r, double position) {
    std::uint32_t n = static_cast<std::uint32_t>(TruncateToInt32(position));
    const std::uint32_t count = r.loopEnd - r.loopStart + 1u;
    if (count > 1u) n = n % count + r.loopStart;
    return n;
}

// Callbacks in slot order.

Instance Create() { return NewInstance<ObjectReplaceInstance>(); }

void Destroy(Instance instance) { DeleteInstance(AsReplace(instance)); }

const char *Copy(Instance source, Instance destination) {
    *AsReplace(destination) = *AsReplace(source);
    return nullptr;
}

const char *Load(Instance instance, const SceneReader *reader) {
    ObjectReplaceInstance *r = AsReplace(instance);
    ReadTextRecord(reader, r->path);
    ReadTextRecord(reader, r->prefix);
    ReadTextRecord(reader, r->suffix);
    ReadTextRecord(reader, r->controlName);
    r->controlItem = 0;
    // A number that is missing or unreadable is 0.
    char numbers[TextBufferSize + 1];
    ReadRecord(reader, numbers, TextBufferSize);
    r->controlAxis = r->sequenceDigits = r->loopStart = r->loopEnd = 0;
    FieldReader(numbers)
        .Unsigned32(r->controlAxis)
        .Unsigned32(r->sequenceDigits)
        .Unsigned32(r->loopStart)
        .Unsigned32(r->loopEnd);
    return nullptr;
}

const char *Save(Instance instance, const SceneWriter *writer) {
    ObjectReplaceInstance *r = AsReplace(instance);
    WriteTextRecord(writer, r->path.text);
    WriteTextRecord(writer, r->prefix.text);
    WriteTextRecord(writer, r->suffix.text);
    r->controlName = ControlNameToSave(ItemInfo(), r->controlItem, r->controlName);
    WriteTextRecord(writer, r->controlName.text);
    RecordText numbers(NumbersRecordSize);
    numbers.Unsigned(r->controlAxis).Space().Unsigned(r->sequenceDigits).Space();
    numbers.Unsigned(r->loopStart).Space().Unsigned(r->loopEnd);
    WriteTextRecord(writer, numbers.data());
    return nullptr;
}

void Evaluate(Instance instance, ReplacementQuery *query) {
    ObjectReplaceInstance *r = AsReplace(instance);
    if (r->sequenceDigits > WidestSequence) return;

    // The number buffer holds the whole number even when it is wider than the field.
    const std::uint32_t bufferSize = std::max(r->sequenceDigits, LongestNumber) + 1;
    char *number = static_cast<char *>(AllocateBlock(bufferSize));
    if (!number) return;

    // Control object's position on the chosen axis.
    const ItemInfoFuncs *items = ItemInfo();
    ResolveControlItem(&r->controlItem, r->controlName, items);
    if (r->controlItem == 0 || !items || r->controlAxis > 2) {
        std::free(number);
        return;
    }
    double position[3] = {0.0, 0.0, 0.0};
    items->param(r->controlItem, ItemParamPosition, query->newTime, position);
    const std::uint32_t n = SequenceNumber(*r, position[r->controlAxis]);

    // path + prefix [+ zero-padded number] + suffix.
    TextString name = r->path.Concat(r->prefix);
    if (r->sequenceDigits != 0) {
        std::snprintf(number, bufferSize, "%0*u", static_cast<int>(r->sequenceDigits),
                      static_cast<unsigned>(n));
        name = name.Concat(number);
    }
    r->fileName = name.Concat(r->suffix);
    std::free(number);

    if (NativeFileOpens(r->fileName.text)) query->newFilename = r->fileName.text;
}

const char *Description(Instance) { return Title; }

const ItemId *UseItems(Instance instance) {
    return SingleItemList(AsReplace(instance)->controlItem);
}

void ChangeId(Instance instance, const ItemId *ids) {
    if (ids) AsReplace(instance)->controlItem = ids[1];
}

// Options panel.

const char *const AxisChoices[] = {"X axis", "Y axis", "Z axis", nullptr};
constexpr std::int32_t FieldColumn = 100;
constexpr std::int32_t SecondFieldColumn = 275;

void BuildPanel(const PanelServices *panels, PanelId panel, HostGlobalFunc global,
                const ObjectReplaceInstance &r) {
    auto asInteger = [](std::uint32_t value) { return static_cast<std::int32_t>(value); };
    PanelBuilder add(panels, panel);
    add.ItemList("Control Object:", global, ItemKindObject, r.controlItem);
    add.Popup("Control Axis:", AxisChoices, asInteger(r.controlAxis));
    add.Edit("Path:", 50, r.path.text);
    // Prefix and suffix on one row, then the digits, then the loop start and end on one row.
    add.FieldsAt(FieldColumn);
    PanelControl *prefix = add.Edit("Prefix:", 16, r.prefix.text);
    add.NextBeside(prefix, SecondFieldColumn).Edit("Suffix:", 16, r.suffix.text);
    add.Integer("Sequence digits:", asInteger(r.sequenceDigits));
    PanelControl *loopStart = add.Integer("Loop start:", asInteger(r.loopStart));
    PanelControl *loopEnd =
        add.NextBeside(loopStart, SecondFieldColumn).Integer("Loop end:", asInteger(r.loopEnd));

    SetPanelAttribute(panels, panel, PanelHeight, GetControlAttribute(loopEnd, ControlY) + 75);
}

void ReadPanel(const PanelServices *panels, PanelId panel, ObjectReplaceInstance &r) {
    PanelReader read(panels, panel);
    read.Integer(r.controlItem);
    read.Integer(r.controlAxis);
    read.Text(r.path, TextBufferSize);
    read.Text(r.prefix, TextBufferSize);
    read.Text(r.suffix, TextBufferSize);
    read.Integer(r.sequenceDigits);
    read.Integer(r.loopStart);
    read.Integer(r.loopEnd);

    // The path is a folder: it ends in a backslash (an empty path stays empty).
    if (!r.path.Empty() && r.path.text[r.path.Length() - 1] != '\\') r.path = r.path.Concat("\\");
    if (r.loopEnd < r.loopStart) r.loopEnd = r.loopStart;
}

}  // namespace

std::int32_t ActivateObjectReplaceHandler(std::int32_t version, HostGlobalFunc global, void *local,
                                          void * /*serverData*/) {
    ObjReplacementHandler handler{};
    handler.create = Create;
    handler.destroy = Destroy;
    handler.copy = Copy;
    handler.load = Load;
    handler.save = Save;
    handler.evaluate = Evaluate;
    handler.description = Description;
    handler.useItems = UseItems;
    handler.changeID = ChangeId;
    return ActivateHandler(version, global, local, handler);
}

std::int32_t ActivateObjectReplaceInterface(std::int32_t /*version*/, HostGlobalFunc global,
                                            void *local, void * /*serverData*/) {
    ObjectReplaceInstance *r = AsReplace(local);
    ResolveControlItem(&r->controlItem, r->controlName, ItemInfo());
    return RunInterfacePanel(
        global, Title,
        [&](const PanelServices *panels, PanelId panel) { BuildPanel(panels, panel, global, *r); },
        [&](const PanelServices *panels, PanelId panel) { ReadPanel(panels, panel, *r); });
}
