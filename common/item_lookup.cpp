#include "common/item_lookup.h"

ItemId FindItemByName(const TextString &name, const ItemInfoFuncs *items, std::int32_t kind) {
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

const ItemId *SingleItemList(ItemId item) {
    static ItemId list[2];
    if (item == 0) return nullptr;
    list[0] = item;
    list[1] = 0;
    return list;
}

TextString ItemName(const ItemInfoFuncs *items, ItemId item) {
    if (!items) return TextString();
    const char *name = items->name(item);
    return TextString(name ? name : "");
}

void ResolveControlItem(ItemId *item, const TextString &name, const ItemInfoFuncs *items) {
    if (*item == 0) *item = FindItemByName(name, items, ItemKindObject);
}
