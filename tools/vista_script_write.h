// VistaPro motion script writer: the scene camera's flight over the frame range, one text line
// per frame, next to the scene file under its name with the extension "scr".
#pragma once

#include <cstdint>

#include "host/module.h"

std::int32_t ActivateVistaScriptWrite(std::int32_t version, HostGlobalFunc global, void *local,
                                      void *serverData);
