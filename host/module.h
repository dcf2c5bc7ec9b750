// Binary interface between the host and a plug-in module: the exported header, the server
// table, activation and the records of callback slots that handler activations fill.
#pragma once

#include <cstdint>

#include "host/services.h"

extern "C" {

// Activation statuses.
enum : std::int32_t {
    StatusOk = 0,
    StatusBadVersion = 1,
    StatusServiceMissing = 2,
};

typedef std::int32_t (*ActivateFunc)(std::int32_t version, HostGlobalFunc global, void *local,
                                     void *serverData);

struct ServerEntry {
    const char *className;
    const char *serverName;
    ActivateFunc activate;
};

struct ModuleHeader {
    std::uint32_t syncWord;
    std::uint32_t headerVersion;
    std::uint32_t machineCode;
    std::int32_t (*startup)(void);
    void (*shutdown)(void);
    ServerEntry *servers;
};

enum : std::uint32_t {
    ModuleSyncWord = 0x04121994u,
    ModuleHeaderVersion = 2u,
    ModuleMachineCode = 0x300u,
};

// An instance is the tool's own record, opaque to the host.
typedef void *Instance;

// Slots shared by every handler class, in the host's order.
typedef Instance (*CreateFunc)(void);
typedef void (*DestroyFunc)(Instance);
typedef const char *(*CopyFunc)(Instance source, Instance destination);
typedef const char *(*LoadFunc)(Instance, const SceneReader *);
typedef const char *(*SaveFunc)(Instance, const SceneWriter *);
typedef const char *(*DescriptionFunc)(Instance);
typedef const ItemId *(*UseItemsFunc)(Instance);
typedef void (*ChangeIdFunc)(Instance, const ItemId *);

// Bits of a shader's flags result: each sample value the shader writes, and whether it casts
// rays through the host.
enum : std::uint32_t {
    ShaderFlagColor = 2,
    ShaderFlagLuminosity = 4,
    ShaderFlagDiffuse = 8,
    ShaderFlagSpecular = 16,
    ShaderFlagMirror = 32,
    ShaderFlagTransparency = 64,
    ShaderFlagCastsRays = 1024,
};

struct ShaderHandler {
    CreateFunc create;
    DestroyFunc destroy;
    CopyFunc copy;
    LoadFunc load;
    SaveFunc save;
    const char *(*init)(Instance);
    void (*cleanup)(Instance);
    const char *(*newTime)(Instance, std::int32_t frame, double time);
    void (*evaluate)(Instance, ShadingSample *);
    std::uint32_t (*flags)(Instance);
    DescriptionFunc description;
    // Filled from activation version 3 only.
    UseItemsFunc useItems;
    ChangeIdFunc changeID;
};

struct ImageFilterHandler {
    CreateFunc create;
    DestroyFunc destroy;
    CopyFunc copy;
    LoadFunc load;
    SaveFunc save;
    void (*process)(Instance, const FilterJob *);
    std::uint32_t (*flags)(Instance);
    DescriptionFunc description;
    UseItemsFunc useItems;
    ChangeIdFunc changeID;
};

struct ObjReplacementHandler {
    CreateFunc create;
    DestroyFunc destroy;
    CopyFunc copy;
    LoadFunc load;
    SaveFunc save;
    void (*evaluate)(Instance, ReplacementQuery *);
    DescriptionFunc description;
    UseItemsFunc useItems;
    ChangeIdFunc changeID;
};

struct ItemMotionHandler {
    CreateFunc create;
    DestroyFunc destroy;
    CopyFunc copy;
    LoadFunc load;
    SaveFunc save;
    void (*evaluate)(Instance, const MotionSample *);
    DescriptionFunc description;
    UseItemsFunc useItems;
    ChangeIdFunc changeID;
};

}  // extern "C"

// On the host's own platform the records are made of 32-bit words.
static_assert(sizeof(void *) != 4 || sizeof(ModuleHeader) == 6 * 4, "header is six words");
static_assert(sizeof(void *) != 4 || sizeof(ServerEntry) == 3 * 4, "server row is three words");
