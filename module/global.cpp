/*
 * Keeps one module-wide lookup function; each store replaces the previous one.
 */
#include "module/global.h"

namespace {
HostGlobalFunc moduleGlobal = nullptr;
}

HostGlobalFunc ModuleGlobal() { return moduleGlobal; }

void StoreModuleGlobal(HostGlobalFunc global) { moduleGlobal = global; }
