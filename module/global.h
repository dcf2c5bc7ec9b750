// The module-wide global function slot and typed service lookups through it.
#pragma once

#include "host/services.h"

// The last HostGlobalFunc stored by an activation; null before the first.
HostGlobalFunc ModuleGlobal();
void StoreModuleGlobal(HostGlobalFunc global);

// A service through the given function; null when the function or the service is missing.
template <typename Service>
Service *LookupService(HostGlobalFunc global, const char *name) {
    return global ? static_cast<Service *>(global(name, 0)) : nullptr;
}

// A service through the module-wide slot.
template <typename Service>
Service *LookupService(const char *name) {
    return LookupService<Service>(ModuleGlobal(), name);
}

// A service that is a function rather than a table ("File Request", "Directory Info").
template <typename Function>
Function LookupFunction(HostGlobalFunc global, const char *name) {
    return global ? reinterpret_cast<Function>(global(name, 0)) : nullptr;
}
