// About box: a centred panel with the product line and build date, and a button that opens
// the online documentation below the host's content directory.
#pragma once

#include <cstdint>

#include "host/module.h"

std::int32_t ActivateAboutBox(std::int32_t version, HostGlobalFunc global, void *local,
                              void *serverData);
