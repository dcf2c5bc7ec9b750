// Distance measurers: three generic commands whose panels show the world-position deltas and
// the distance between two items at a chosen frame.
#pragma once

#include <cstdint>

#include "host/module.h"

std::int32_t ActivateObjectDistance(std::int32_t version, HostGlobalFunc global, void *local,
                                    void *serverData);
std::int32_t ActivateCameraDistance(std::int32_t version, HostGlobalFunc global, void *local,
                                    void *serverData);
std::int32_t ActivateLightDistance(std::int32_t version, HostGlobalFunc global, void *local,
                                   void *serverData);
