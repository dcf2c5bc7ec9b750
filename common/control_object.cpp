/*
 * Reads a scene object's position as a filter percentage and ties that object to stored settings
 * by name: loading finds the item from the name, saving takes the name from the item.
 */
#include "common/control_object.h"

#include "common/item_lookup.h"
#include "common/record_io.h"
#include "module/global.h"

namespace {
constexpr std::int32_t NameLineSize = 255;
}

const char *const ControlAxisChoices[] = {"X axis", "Y axis", "Z axis", nullptr};

std::size_t AxisComponent(std::uint16_t axis) { return axis <= 2 ? axis : 0; }

double ControlledPercent(const ItemInfoFuncs *items, ItemId item, std::uint16_t axis,
                         double constant, double time) {
    const std::size_t component = AxisComponent(axis);
    // Item 0 returns before items is touched, so items may be null in that case.
    if (item == 0) return constant;
    double position[3] = {0.0, 0.0, 0.0};
    items->param(item, ItemParamPosition, time, position);
    return position[component];
}

void LoadControlObject(const SceneReader *reader, TextString &name, ItemId &item) {
    char line[NameLineSize];
    ReadRecord(reader, line, NameLineSize);
    name = line;
    // A missing item service or an unknown name gives item 0, and ControlledPercent then returns
    // its constant.
    item = FindItemByName(name, LookupService<ItemInfoFuncs>(ServiceItemInfo), ItemKindObject);
}

void SaveControlObject(const SceneWriter *writer, TextString &name, ItemId item) {
    const ItemInfoFuncs *items = LookupService<ItemInfoFuncs>(ServiceItemInfo);
    if (items) name = ItemName(items, item);
    WriteTextRecord(writer, name.text);
}
