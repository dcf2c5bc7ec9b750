/*
 * Walks the host's items of one kind, from the first to the closing 0, to match a name or an id,
 * and falls back to an empty result or the stored name when the host cannot answer.
 */
#include "common/item_lookup.h"

ItemId FindItemByName(const TextString &name, const ItemInfoFuncs *items, std::int32_t kind) {
    // Without the empty test, a blank name could match an item whose own name is blank.
    if (!items || name.Empty()) return 0;
    for (ItemId item = items->first(kind, 0); item != 0; item = items->next(item)) {
        if (name.Equals(items->name(item))) return item;
    }
    return 0;
}

bool ItemExists(const ItemId *item, const ItemInfoFuncs *items, std::int32_t kind) {
    if (!items || !item) return false;
    for (ItemId each = items->first(kind, 0); each != 0; each = items->next(each)) {
        if (each == *item) return true;
    }
    return false;
}

namespace {
// The module-wide list that useItems hands out; every call rewrites it.
ItemId singleItemList[2];
}  // namespace

const ItemId *SingleItemList(ItemId item) {
    if (item == 0) return nullptr;
    return SingleItemListEvenEmpty(item);
}

const ItemId *SingleItemListEvenEmpty(ItemId item) {
    // Callers share this storage: after calls with 5 and then 8, both hold a list that reads 8, 0.
    singleItemList[0] = item;
    singleItemList[1] = 0;
    return singleItemList;
}

TextString ItemName(const ItemInfoFuncs *items, ItemId item) {
    if (!items) return TextString();
    const char *name = items->name(item);
    return TextString(name ? name : "");
}

void ResolveControlItem(ItemId *item, const TextString &name, const ItemInfoFuncs *items) {
    // The name matters only while the id is 0, so renaming the object does not redirect an item
    // already set.
    if (*item == 0) *item = FindItemByName(name, items, ItemKindObject);
}

TextString ControlNameToSave(const ItemInfoFuncs *items, ItemId item, const TextString &stored) {
    const char *name = items && item != 0 ? items->name(item) : nullptr;
    return name ? TextString(name) : stored;
}
