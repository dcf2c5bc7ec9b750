// Host services that a module looks up by name, and the records the host hands to callbacks.
// Plain C data only: nothing here owns memory or throws.
#pragma once

#include <cstdint>

extern "C" {

// The host's lookup: a service's table, record or function by name, or null.
typedef void *(*HostGlobalFunc)(const char *serviceName, int useFlags);

// The host's handle of a scene item; 0 = none.
typedef std::uint32_t ItemId;

// Service names.
inline constexpr char ServiceItemInfo[] = "LW Item Info 2";
inline constexpr char ServiceSceneInfo[] = "LW Scene Info 2";
inline constexpr char ServiceLightInfo[] = "LW Light Info 2";
inline constexpr char ServiceMessages[] = "Info Messages";
inline constexpr char ServiceFileRequest[] = "File Request";
inline constexpr char ServiceRenderMemory[] = "Global Render Memory";
inline constexpr char ServicePanels[] = "LWPanelServices";
inline constexpr char ServiceDirectoryInfo[] = "Directory Info";

// Item kinds.
enum : std::int32_t {
    ItemKindObject = 0,
    ItemKindLight = 1,
    ItemKindCamera = 2,
};

// Item parameter codes.
enum : std::int32_t {
    ItemParamPosition = 1,
    ItemParamRotation = 5,
    ItemParamScale = 6,
    ItemParamWorldPosition = 8,
};

// "LW Item Info 2".
struct ItemInfoFuncs {
    ItemId (*first)(std::int32_t kind, ItemId parent);
    ItemId (*next)(ItemId item);
    const char *(*name)(ItemId item);
    void (*param)(ItemId item, std::int32_t code, double time, double value[3]);
};

// "LW Scene Info 2".
struct SceneInfoRecord {
    const char *filename;
    std::int32_t firstFrame;
    std::int32_t lastFrame;
    double framesPerSecond;
    std::int32_t frameWidth;
    std::int32_t frameHeight;
};

// Light flag values that shaders test.
enum : std::uint32_t {
    LightFlagNoDiffuse = 2,
    LightFlagNoSpecular = 4,
};

// "LW Light Info 2".
struct LightInfoFuncs {
    std::uint32_t (*flags)(ItemId light);
    void (*ambient)(double time, double color[3]);
};

// "Info Messages": line2 may be null; results are not used.
struct MessageFuncs {
    std::int32_t (*info)(const char *line1, const char *line2);
    std::int32_t (*error)(const char *line1, const char *line2);
};

// "File Request": non-zero when a file was chosen; its full name is in fullName.
typedef std::int32_t (*FileRequestFunc)(const char *title, char *baseName, char *path,
                                        char *fullName, std::int32_t bufferLength);

// "Global Render Memory": named blocks that live as long as the host. find gives the block of
// that name or null; create makes one of size bytes and gives it, or null.
struct RenderMemoryFuncs {
    void *(*find)(const char *name);
    void *(*create)(const char *name, std::uint32_t size);
};

// "Directory Info": a directory by type ("Content"), or null.
typedef const char *(*DirectoryInfoFunc)(const char *directoryType);

// Handed to load: read fills buffer with the next stored record (NUL-terminated, at most
// size - 1 characters). The length it returns (-1 when no record is left) is the stand-in's
// own; tools rely only on the buffer.
struct SceneReader {
    void *data;
    std::int32_t (*read)(void *data, char *buffer, std::int32_t size);
};

// Handed to save: write stores one record of length bytes (a record ends at a NUL within).
struct SceneWriter {
    void *data;
    void (*write)(void *data, const char *text, std::int32_t length);
};

// One surface sample. The pixel comes first; every value is a 64-bit float.
struct ShadingSample {
    std::int32_t pixelX;
    std::int32_t pixelY;
    double worldPosition[3];
    double raySource[3];
    double cosine;
    ItemId object;
    double normal[3];
    double color[3];
    double luminosity;
    double diffuse;
    double specular;
    double mirror;
    double transparency;
    double roughness;
    // The light arriving at position: direction of travel and colour. Result not used.
    std::int32_t (*illuminate)(ItemId light, const double position[3], double direction[3],
                               double color[3]);
    // The colour seen along a ray; the distance to the hit, negative for a miss.
    double (*rayTrace)(const double start[3], const double direction[3], double color[3]);
};

// Row channel codes of a FilterJob.
enum : std::int32_t {
    FilterRed = 32,
    FilterGreen = 33,
    FilterBlue = 34,
    FilterAlpha = 35,
};

// A filter's progress: started with the total, stepped by a count, then done. The calls carry
// no context: the host knows which job it is running.
struct ProgressMonitor {
    void (*init)(std::uint32_t total);
    void (*step)(std::uint32_t count);
    void (*done)(void);
};

// One frame handed to an image filter. Its calls carry no context either: they answer for the
// frame the host is filtering while process runs.
struct FilterJob {
    std::int32_t width;
    std::int32_t height;
    double time;
    // The 8-bit row y of one channel (FilterRed ... FilterAlpha), width bytes.
    const std::uint8_t *(*getLine)(std::int32_t channel, std::int32_t y);
    void (*setRGB)(std::int32_t x, std::int32_t y, const std::uint8_t rgb[3]);
    void (*setAlpha)(std::int32_t x, std::int32_t y, std::uint8_t alpha);
    // Null when the host shows no progress.
    ProgressMonitor *monitor;
};

// An object-replacement query: the time of the frame to come, and the file the object is to
// be loaded from for it, which the module may set (null leaves the geometry as it is).
struct ReplacementQuery {
    double newTime;
    const char *newFilename;
};

// A motion sample of the item being moved: its own keyed parameters, read and set by code, at
// the sample's time. The calls answer for the item the host is moving.
struct MotionSample {
    double time;
    void (*getParam)(std::int32_t code, double time, double value[3]);
    void (*setParam)(std::int32_t code, const double value[3]);
};

}  // extern "C"
