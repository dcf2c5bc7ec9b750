// Finding scene items by name and checking that a remembered item still exists.
#pragma once

#include <cstdint>

#include "common/text_string.h"
#include "host/services.h"

// The first item of the kind whose name equals `name` exactly, or 0.
ItemId FindItemByName(const TextString &name, const ItemInfoFuncs *items, std::int32_t kind);

// True when *item is among the items of the kind.
bool ItemExists(const ItemId *item, const ItemInfoFuncs *items, std::int32_t kind);

// The module-wide two-entry list (item, 0) that single-item tools hand out from useItems;
// null when item is 0. Rewritten by every call.
const ItemId *SingleItemList(ItemId item);

// The same list, handed out even for item 0 (then it reads as empty: 0, 0).
const ItemId *SingleItemListEvenEmpty(ItemId item);

// The host's current name of item as a TextString ("" when the host has none).
TextString ItemName(const ItemInfoFuncs *items, ItemId item);

// The name a tool stores for its control object: the host's current name of item, or
// `stored` when the item is 0, item info is missing or the host names no such item (never
// the host's answer for item 0).
TextString ControlNameToSave(const ItemInfoFuncs *items, ItemId item, const TextString &stored);

// Control-object resolution: when *item is 0, the first object named `name` (possibly 0)
// becomes *item; an item already set is kept.
void ResolveControlItem(ItemId *item, const TextString &name, const ItemInfoFuncs *items);
