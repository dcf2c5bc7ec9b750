// The module's one export: the header the host reads to start the module and find its servers.
#include "module/server_table.h"
#include "module/shared_callbacks.h"

#if defined(_WIN32)
#define GLIMMER_EXPORT __declspec(dllexport)
#else
#define GLIMMER_EXPORT __attribute__((visibility("default")))
#endif

namespace {
std::int32_t StartupModule() { return 1; }
}  // namespace

extern "C" {
GLIMMER_EXPORT extern ModuleHeader _mod_descrip;
GLIMMER_EXPORT ModuleHeader _mod_descrip = {
    ModuleSyncWord, ModuleHeaderVersion, ModuleMachineCode,
    StartupModule,  ShutdownModule,      ServerTable,
};
}
