// VistaPro motion script reader: a script's data lines become the keys of a LightWave motion
// file written next to the script under its name with the extension "mot".
#pragma once

#include <cstdint>

#include "host/module.h"

std::int32_t ActivateVistaScriptRead(std::int32_t version, HostGlobalFunc global, void *local,
                                     void *serverData);
