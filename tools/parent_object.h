// Parent to object: a motion modifier that adds a control object's world position, rotation
// and scale to the moved item's own motion, component by component.
#pragma once

#include <cstdint>

#include "common/text_string.h"
#include "host/module.h"

struct ParentObjectInstance {
    ItemId controlItem = 0;  // first field: changeID is the shared change-first-id
    TextString controlName;  // as stored in the scene file; looked up at every evaluation
};

std::int32_t ActivateParentObjectHandler(std::int32_t version, HostGlobalFunc global, void *local,
                                         void *serverData);
std::int32_t ActivateParentObjectInterface(std::int32_t version, HostGlobalFunc global, void *local,
                                           void *serverData);
