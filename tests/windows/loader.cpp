// Loads Glimmerkit.p through the stand-in's loader, as the host does, and checks it end to end
// against a small in-process host whose records and calls are only the host's own: render
// memory of find and create, filter jobs, monitors and motion samples whose calls carry no
// context. It checks the header, the 34 rows and their terminator, every activation, a Fresnel
// sample, every image filter, the pencil passes drawing lines on a frame, the motion handler
// and a VistaPro script written and read back. Built for 32-bit Windows, for 32-bit Linux (run
// under user-mode emulation) and natively, with the same expected values everywhere.
//
// Usage: glimmer_loader [MODULE [FOLDER]] (the files go into a folder of their own inside FOLDER,
// by default the temporary folder); exit status 0 when every check passes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/module.h"
#include "standin/frames/frames.h"
#include "standin/module/module_loader.h"
#include "standin/module/records.h"

namespace {
namespace fs = std::filesystem;

// Every check prints one line; the failures decide the exit status.
class Checks {
public:
    void Expect(bool passed, const std::string &what) {
        std::printf("%s %s\n", passed ? "ok  " : "FAIL", what.c_str());
        if (!passed) ++failures_;
    }
    template <typename T>
    void Equal(const T &actual, const T &expected, const std::string &what) {
        Expect(actual == expected, what);
        if (!(actual == expected)) std::printf("     got %s\n", Text(actual).c_str());
    }
    int failures() const { return failures_; }

private:
    static std::string Text(const std::string &value) { return "\"" + value + "\""; }
    template <typename T>
    static std::string Text(const T &value) {
        std::ostringstream out;
        out.precision(17);
        out << value;
        return out.str();
    }
    template <typename T>
    static std::string Text(const std::vector<T> &values) {
        std::string text;
        for (const T &v : values) text += Text(v) + " ";
        return text;
    }
    static std::string Text(const std::vector<int> &values) {
        std::string text;
        for (int v : values) text += std::to_string(v) + " ";
        return text;
    }
    static std::string Text(const std::vector<std::string> &values) {
        std::string text;
        for (const std::string &v : values) text += Text(v) + " ";
        return text;
    }
    int failures_ = 0;
};

// ---- The in-process host --------------------------------------------------------------------

// A scene with one camera flying from (1.5, 20, -3) at frame 0 to (2.5, 20, -3) at frame 1
// (one frame a second), heading 0.5 and bank -0.25 radians, and one object, "Paper", standing
// at (10, 0, 0), turned 0.5 about the first axis and scaled (0.5, 1, 1). A 24 x 1 frame; the
// scene file name is set by the VistaPro check.
constexpr ItemId CameraItem = 1;
constexpr ItemId PaperItem = 2;
std::string sceneFile;
SceneInfoRecord sceneInfo{nullptr, 0, 1, 1.0, 24, 1};
std::vector<std::vector<std::string>> messages;
std::string fileChoice;

ItemId FirstItem(std::int32_t kind, ItemId /*parent*/) {
    return kind == ItemKindCamera ? CameraItem : kind == ItemKindObject ? PaperItem : 0;
}
ItemId NextItem(ItemId /*item*/) { return 0; }
const char *ItemName(ItemId item) {
    return item == CameraItem ? "Camera" : item == PaperItem ? "Paper" : "";
}
void PaperParam(std::int32_t code, double value[3]) {
    if (code == ItemParamPosition || code == ItemParamWorldPosition) {
        value[0] = 10.0;
    } else if (code == ItemParamRotation) {
        value[0] = 0.5;
    } else if (code == ItemParamScale) {
        value[0] = 0.5;
        value[1] = value[2] = 1.0;
    }
}
void ItemParam(ItemId item, std::int32_t code, double time, double value[3]) {
    value[0] = value[1] = value[2] = 0.0;
    if (item == PaperItem) return PaperParam(code, value);
    if (item != CameraItem) return;
    if (code == ItemParamPosition || code == ItemParamWorldPosition) {
        value[0] = 1.5 + time;
        value[1] = 20.0;
        value[2] = -3.0;
    } else if (code == ItemParamRotation) {
        value[0] = 0.5;
        value[2] = -0.25;
    } else if (code == ItemParamScale) {
        value[0] = value[1] = value[2] = 1.0;
    }
}
ItemInfoFuncs itemInfo{FirstItem, NextItem, ItemName, ItemParam};

std::int32_t ShowMessage(const char *line1, const char *line2) {
    messages.push_back({line1 ? line1 : ""});
    if (line2) messages.back().push_back(line2);
    return 0;
}
MessageFuncs messageFuncs{ShowMessage, ShowMessage};

// Answers with fileChoice once; cancels when none is set.
std::int32_t RequestFile(const char * /*title*/, char * /*baseName*/, char * /*path*/,
                         char *fullName, std::int32_t bufferLength) {
    if (fileChoice.empty() || bufferLength <= 0) return 0;
    const std::size_t count =
        std::min(fileChoice.size(), static_cast<std::size_t>(bufferLength - 1));
    std::memcpy(fullName, fileChoice.data(), count);
    fullName[count] = '\0';
    fileChoice.clear();
    return 1;
}

// "Global Render Memory": find and create, nothing more. A block is handed over uncleared.
std::map<std::string, std::vector<unsigned char>> memoryBlocks;
void *FindMemory(const char *name) {
    const auto found = memoryBlocks.find(name ? name : "");
    return found == memoryBlocks.end() ? nullptr : found->second.data();
}
void *CreateMemory(const char *name, std::uint32_t size) {
    if (!name || size == 0) return nullptr;
    std::vector<unsigned char> &block = memoryBlocks[name];
    block.assign(size, 0xCD);
    return block.data();
}
RenderMemoryFuncs renderMemory{FindMemory, CreateMemory};

void *Global(const char *name, int /*useFlags*/) {
    const std::string service = name ? name : "";
    if (service == ServiceItemInfo) return &itemInfo;
    if (service == ServiceRenderMemory) return &renderMemory;
    if (service == ServiceSceneInfo) return &sceneInfo;
    if (service == ServiceMessages) return &messageFuncs;
    if (service == ServiceFileRequest) return reinterpret_cast<void *>(&RequestFile);
    return nullptr;
}

// A host that offers no service at all.
void *NoServices(const char * /*name*/, int /*useFlags*/) { return nullptr; }

// ---- The header and the table ---------------------------------------------------------------

struct ExpectedRow {
    const char *className;
    const char *serverName;
};

const ExpectedRow ExpectedRows[] = {
    {"ObjReplacementHandler", "Glimmerkit_ObjectReplace"},
    {"ObjReplacementInterface", "Glimmerkit_ObjectReplace"},
    {"ImageFilterHandler", "Glimmerkit_Brightness/Contrast"},
    {"ImageFilterInterface", "Glimmerkit_Brightness/Contrast"},
    {"ImageFilterHandler", "Glimmerkit_VideoLines"},
    {"ImageFilterInterface", "Glimmerkit_VideoLines"},
    {"ImageFilterHandler", "Glimmerkit_VideoNoise"},
    {"ImageFilterInterface", "Glimmerkit_VideoNoise"},
    {"LayoutGeneric", "Glimmerkit_ObjectDistance"},
    {"LayoutGeneric", "Glimmerkit_CameraDistance"},
    {"LayoutGeneric", "Glimmerkit_LightDistance"},
    {"ShaderHandler", "Glimmerkit_RoderOr"},
    {"ShaderHandler", "Glimmerkit_FTSView"},
    {"ShaderInterface", "Glimmerkit_FTSView"},
    {"ShaderHandler", "Glimmerkit_Fresnel"},
    {"ShaderInterface", "Glimmerkit_Fresnel"},
    {"ShaderHandler", "Glimmerkit_QTVRPanorama"},
    {"ShaderHandler", "Glimmerkit_SoftReflections"},
    {"ShaderInterface", "Glimmerkit_SoftReflections"},
    {"LayoutGeneric", "Glimmerkit_VistaScriptWrite"},
    {"LayoutGeneric", "Glimmerkit_VistaScriptRead"},
    {"ItemMotionHandler", "Glimmerkit_ParentObject"},
    {"ItemMotionInterface", "Glimmerkit_ParentObject"},
    {"ShaderHandler", "Glimmerkit_ShadowBlend"},
    {"ShaderInterface", "Glimmerkit_ShadowBlend"},
    {"ShaderHandler", "Glimmerkit_PencilShader"},
    {"ShaderInterface", "Glimmerkit_PencilShader"},
    {"ImageFilterHandler", "Glimmerkit_PencilShader"},
    {"ImageFilterInterface", "Glimmerkit_PencilShader"},
    {"ShaderHandler", "Glimmerkit_PencilProtection"},
    {"ShaderHandler", "Glimmerkit_Lighter"},
    {"ShaderInterface", "Glimmerkit_Lighter"},
    {"ShaderHandler", "Glimmerkit_RoderOr_Alpha"},
    {"LayoutGeneric", "Glimmerkit_AboutBox"},
};
constexpr std::size_t RowCount = std::size(ExpectedRows);

void CheckHeader(Checks &checks, const LoadedModule &module) {
    const ModuleHeader &header = module.header();
    if (sizeof(void *) == 4) {
        checks.Equal(sizeof(ModuleHeader), std::size_t{24}, "header is six 32-bit words");
        checks.Equal(sizeof(ServerEntry), std::size_t{12}, "server row is three 32-bit words");
    }
    checks.Equal(header.syncWord, std::uint32_t{0x04121994u}, "sync word 0x04121994");
    checks.Equal(header.headerVersion, std::uint32_t{2}, "header version 2");
    checks.Equal(header.machineCode, std::uint32_t{0x300}, "machine code 0x300");
    checks.Expect(header.shutdown != nullptr, "shutdown function present");
}

void CheckRows(Checks &checks, const LoadedModule &module) {
    const std::vector<ServerRow> &rows = module.rows();
    for (const ServerRow &row : rows) {
        std::printf("%2d  %-24s %s\n", row.row, row.className.c_str(), row.serverName.c_str());
    }
    checks.Equal(rows.size(), RowCount, "34 rows");
    bool same = rows.size() == RowCount;
    for (std::size_t i = 0; same && i < RowCount; ++i) {
        same = rows[i].className == ExpectedRows[i].className &&
               rows[i].serverName == ExpectedRows[i].serverName;
    }
    checks.Expect(same, "every row's class and server name in the host's order");
    const ServerEntry &end = module.header().servers[rows.size()];
    checks.Expect(!end.className && !end.serverName && !end.activate,
                  "the table ends with three zero words");
}

// ---- Activations ----------------------------------------------------------------------------

// Where a handler record's version-3 slots begin and where the record ends.
struct HandlerLayout {
    std::size_t itemsAt;
    std::size_t size;
};

bool LayoutOf(const std::string &className, HandlerLayout &layout) {
    if (className == "ShaderHandler") {
        layout = {offsetof(ShaderHandler, useItems), sizeof(ShaderHandler)};
    } else if (className == "ImageFilterHandler") {
        layout = {offsetof(ImageFilterHandler, useItems), sizeof(ImageFilterHandler)};
    } else if (className == "ObjReplacementHandler") {
        layout = {offsetof(ObjReplacementHandler, useItems), sizeof(ObjReplacementHandler)};
    } else if (className == "ItemMotionHandler") {
        layout = {offsetof(ItemMotionHandler, useItems), sizeof(ItemMotionHandler)};
    } else {
        return false;
    }
    return true;
}

// The three handlers that serve version 2 only.
bool ServesVersionTwoOnly(const ServerRow &row) {
    return (row.className == "ShaderHandler" && row.serverName == "Glimmerkit_ShadowBlend") ||
           (row.className == "ImageFilterHandler" && (row.serverName == "Glimmerkit_VideoLines" ||
                                                      row.serverName == "Glimmerkit_PencilShader"));
}

constexpr unsigned char Marker = 0xAB;
constexpr std::size_t RecordBytes = 256;  // larger than any handler record

// Slots up to `filled` hold functions; every byte after them still holds the marker.
bool FilledExactly(const unsigned char *record, std::size_t filled) {
    for (std::size_t at = 0; at < filled; at += sizeof(void *)) {
        void *slot = nullptr;
        std::memcpy(&slot, record + at, sizeof slot);
        if (!slot) return false;
        bool marked = true;
        for (std::size_t i = 0; i < sizeof slot; ++i) marked = marked && record[at + i] == Marker;
        if (marked) return false;
    }
    for (std::size_t at = filled; at < RecordBytes; ++at) {
        if (record[at] != Marker) return false;
    }
    return true;
}

void CheckHandlerVersions(Checks &checks, const ServerRow &row, const HandlerLayout &layout) {
    for (std::int32_t version = 1; version <= 3; ++version) {
        const bool served = version == 2 || (version == 3 && !ServesVersionTwoOnly(row));
        unsigned char record[RecordBytes];
        std::memset(record, Marker, sizeof record);
        const std::int32_t status = row.activate(version, Global, record, nullptr);
        const std::size_t filled = !served ? 0 : version == 2 ? layout.itemsAt : layout.size;
        checks.Expect(
            status == (served ? StatusOk : StatusBadVersion) && FilledExactly(record, filled),
            "row " + std::to_string(row.row) + " " + row.serverName + " version " +
                std::to_string(version) + ": status " + std::to_string(status) + ", " +
                std::to_string(filled / sizeof(void *)) + " slots filled");
    }
}

// An interface edits an instance of its handler: made by the handler's create.
const ServerRow *PairedHandler(const LoadedModule &module, const ServerRow &row) {
    const std::string className = row.className;
    const std::size_t at = className.rfind("Interface");
    if (at == std::string::npos) return nullptr;
    return module.Find(className.substr(0, at) + "Handler", row.serverName);
}

// A handler activated at version 2 with the full host; false when it refuses.
template <typename Record>
bool Activated(const ServerRow &row, Record &record) {
    std::memset(&record, 0, sizeof record);
    return row.activate(2, Global, &record, nullptr) == StatusOk;
}

// The two slots every handler record begins with.
struct HandlerHead {
    CreateFunc create;
    DestroyFunc destroy;
};

// Interfaces and generic commands on a host without services stop with status 2. An interface
// gets an instance made by its handler's create, as the host would hand it.
void CheckMissingServices(Checks &checks, const LoadedModule &module, const ServerRow &row) {
    const std::string what = "row " + std::to_string(row.row) + " " + row.className + " ";
    HandlerHead head{nullptr, nullptr};
    Instance instance = nullptr;
    if (const ServerRow *handler = PairedHandler(module, row)) {
        unsigned char record[RecordBytes] = {};
        if (handler->activate(2, Global, record, nullptr) == StatusOk) {
            std::memcpy(&head, record, sizeof head);
            instance = head.create();
        }
        if (!instance) return checks.Expect(false, what + "instance from the handler's create");
    }
    const std::int32_t status = row.activate(3, NoServices, instance, nullptr);
    if (instance) head.destroy(instance);
    checks.Expect(status == StatusServiceMissing,
                  what + "without services: status " + std::to_string(status));
}

void CheckActivations(Checks &checks, const LoadedModule &module) {
    for (const ServerRow &row : module.rows()) {
        HandlerLayout layout{};
        if (LayoutOf(row.className, layout)) {
            CheckHandlerVersions(checks, row, layout);
        } else {
            CheckMissingServices(checks, module, row);
        }
    }
}

// ---- Fresnel --------------------------------------------------------------------------------

struct LiveInstance {
    Instance instance;
    DestroyFunc destroy;
    ~LiveInstance() {
        if (instance) destroy(instance);
    }
};

void Load(LoadFunc load, Instance instance, const std::vector<std::string> &records) {
    RecordSource source(records);
    const SceneReader reader = source.reader();
    load(instance, &reader);
}

std::vector<std::string> Save(SaveFunc save, Instance instance) {
    RecordSink sink;
    const SceneWriter writer = sink.writer();
    save(instance, &writer);
    return sink.records;
}

// One sample through load, init, evaluate and cleanup; the sample afterwards.
ShadingSample Shade(const ShaderHandler &shader, const std::string &record, double cosine,
                    double diffuse = 0.0) {
    LiveInstance live{shader.create(), shader.destroy};
    ShadingSample sample{};
    if (!live.instance) return sample;
    Load(shader.load, live.instance, {record});
    sample.cosine = cosine;
    sample.diffuse = diffuse;
    shader.init(live.instance);
    shader.evaluate(live.instance, &sample);
    shader.cleanup(live.instance);
    return sample;
}

void CheckFresnel(Checks &checks, const LoadedModule &module) {
    const ServerRow *row = module.Find("ShaderHandler", "Glimmerkit_Fresnel");
    ShaderHandler shader;
    if (!row || !Activated(*row, shader)) return checks.Expect(false, "Fresnel activation");
    checks.Equal(std::string(shader.description(nullptr)),
                 std::string("Glimmerkit - Fresnel shader"), "Fresnel description");

    // glancing 20 %, normal 80 %, bias 10 % at cosine 0.5.
    const double g = 20 * 0.01, n = 80 * 0.01, b = 10 * 0.01;
    checks.Equal(Shade(shader, "20 80 0 10 0 0 0 0 100", 0.5).diffuse, g + (n - g) * 0.5 + b,
                 "Fresnel glancing, normal and bias: diffuse 0.2 + 0.6 * 0.5 + 0.1");
    // Contrast 100 acts as the single-precision 0.99999 around 0.5.
    checks.Equal(Shade(shader, "75 75 100 0 0 0 0 0 100", 0.3).diffuse,
                 (0.75 - 0.5) / (1.0 - static_cast<double>(0.99999f)) + 0.5,
                 "Fresnel contrast 100 as the float 0.99999");
    // Effect 50 % against the surface's single-precision 0.2.
    checks.Equal(Shade(shader, "100 100 0 0 0 0 0 0 50", 0.5, 0.2).diffuse,
                 0.5 * 1.0 + (1.0 - 0.5) * static_cast<double>(0.2f),
                 "Fresnel effect 50 % weighs against the surface's float value");

    LiveInstance live{shader.create(), shader.destroy};
    Load(shader.load, live.instance, {"1.5e-5 2e6 x"});
    checks.Equal(Save(shader.save, live.instance),
                 std::vector<std::string>{"1.5e-005 2e+006 0 0 0 0 0 0 100"},
                 "Fresnel stored record: three exponent digits, unread fields kept");
    checks.Equal(shader.flags(live.instance), std::uint32_t{8}, "Fresnel flags: diffuse (8)");
}

// ---- Brightness/contrast --------------------------------------------------------------------

// A frame of one colour.
Frame Filled(std::int32_t width, std::int32_t height, std::vector<int> rgba) {
    Frame frame(width, height);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        frame.pixels[i] = static_cast<std::uint8_t>(rgba[i % 4]);
    }
    return frame;
}

// A frame through a filter instance loaded from `records`; the frame it made.
Frame RunFilter(const ImageFilterHandler &filter, const std::vector<std::string> &records,
                const Frame &frame, ProgressLog *progress = nullptr) {
    LiveInstance live{filter.create(), filter.destroy};
    if (!live.instance) return Frame();
    Load(filter.load, live.instance, records);
    FrameJob job(frame, 0.0);
    filter.process(live.instance, job.job());
    if (progress) *progress = job.progress();
    return job.output();
}

std::vector<int> Pixel(const Frame &frame, std::int32_t x, std::int32_t y) {
    const std::uint8_t *p = frame.At(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// A one-row frame of grey values (alpha 200) through the filter loaded from `numbers`; the red
// channel out, with green and blue checked equal to it.
std::vector<int> FilterGreys(const ImageFilterHandler &filter, const std::string &numbers,
                             const std::vector<int> &greys, bool &channelsAgree) {
    Frame frame(static_cast<std::int32_t>(greys.size()), 1);
    for (std::size_t x = 0; x < greys.size(); ++x) {
        std::uint8_t *p = frame.At(static_cast<std::int32_t>(x), 0);
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(greys[x]);
        p[3] = 200;
    }
    const Frame out = RunFilter(filter, {"", "", numbers}, frame);
    std::vector<int> reds;
    channelsAgree = out.width == frame.width;
    for (std::int32_t x = 0; channelsAgree && x < frame.width; ++x) {
        const std::uint8_t *p = out.At(x, 0);
        reds.push_back(p[0]);
        channelsAgree = channelsAgree && p[1] == p[0] && p[2] == p[0] && p[3] == 200;
    }
    return reds;
}

void CheckBrightnessContrast(Checks &checks, const LoadedModule &module) {
    const ServerRow *row = module.Find("ImageFilterHandler", "Glimmerkit_Brightness/Contrast");
    ImageFilterHandler filter;
    if (!row || !Activated(*row, filter)) {
        return checks.Expect(false, "brightness/contrast activation");
    }
    const struct {
        const char *numbers;
        std::vector<int> in, out;
        const char *why;
    } cases[] = {
        {"0 0 50 0", {0, 200}, {127, 255}, "brightness 50 %: + 127.5, truncated and clamped"},
        {"0 0 -100 0", {0, 128, 255}, {0, 0, 0}, "brightness -100 %: black"},
        {"0 0 0 50", {191}, {254}, "contrast 50 %: (0.749 - 0.5) / 0.5 + 0.5"},
        {"0 0 0 100", {0, 127, 128, 255}, {0, 0, 255, 255}, "contrast 100 % as 0.99999"},
        {"0 0 0 0", {33, 255, 0}, {32, 255, 0}, "no change: 33 / 255 * 255 comes back below 33"},
    };
    for (const auto &c : cases) {
        bool agree = false;
        checks.Equal(FilterGreys(filter, c.numbers, c.in, agree), c.out,
                     std::string("brightness/contrast ") + c.why);
        if (!agree) checks.Expect(false, std::string(c.why) + ": green or blue unlike red");
    }

    // A 2 x 25 frame: progress every ten rows.
    ProgressLog progress;
    RunFilter(filter, {}, Frame(2, 25), &progress);
    checks.Expect(progress.started && progress.total == 25 &&
                      progress.steps == std::vector<std::uint32_t>{10, 10, 10} && progress.done,
                  "brightness/contrast progress: 25 rows in steps of 10");
    checks.Equal(std::string(filter.description(nullptr)),
                 std::string("Glimmerkit - Brightness/Contrast"),
                 "brightness/contrast description");
}

// ---- Video lines and video noise -----------------------------------------------------------

void CheckVideoFilters(Checks &checks, const LoadedModule &module) {
    const ServerRow *linesRow = module.Find("ImageFilterHandler", "Glimmerkit_VideoLines");
    const ServerRow *noiseRow = module.Find("ImageFilterHandler", "Glimmerkit_VideoNoise");
    ImageFilterHandler lines, noise;
    if (!linesRow || !noiseRow || !Activated(*linesRow, lines) || !Activated(*noiseRow, noise)) {
        return checks.Expect(false, "video filter activations");
    }

    // Soft horizontal lines every 10 rows, 50 dark: the wave takes 50 x 3 / 5 = 30 exactly from
    // row 3 (and 7), so (31, 35, 100) becomes (1, 5, 70) there; the darkening is 10 x the
    // distance to the nearest multiple of 10.
    const Frame column = RunFilter(lines, {"10 0 50 2"}, Filled(1, 10, {31, 35, 100, 255}));
    bool wave = column.height == 10;
    for (std::int32_t y = 0; wave && y < 10; ++y) {
        const int dark = 10 * std::min(y, 10 - y);
        wave = Pixel(column, 0, y) ==
               std::vector<int>{std::max(31 - dark, 0), std::max(35 - dark, 0), 100 - dark, 255};
    }
    checks.Expect(wave, "video lines: soft bands follow the wave, rows 3 and 7 are (1, 5, 70)");

    // Coloured noise at strength 10 %: the first noise levels 41, 35, 190 blended in 64 bits
    // with the strength as a 32-bit float: 41, 43.99999998, 198.99999998.
    const Frame noisy = RunFilter(noise, {"", "0 1 10"}, Filled(1, 1, {41, 45, 200, 255}));
    checks.Equal(noisy.width == 1 ? Pixel(noisy, 0, 0) : std::vector<int>{},
                 std::vector<int>{41, 43, 198, 255},
                 "video noise: coloured blend in 64 bits with the strength narrowed");
}

// ---- Pencil passes ----------------------------------------------------------------------------

constexpr char PencilBlockName[] = "GLIMMERKIT_SURFSCRATCH_MEMORY";

// One sample of Paper at pixel (x, 0) with the diffuse channel at `diffuse`.
void ShadePaper(const ShaderHandler &shader, Instance instance, std::int32_t x, double diffuse) {
    ShadingSample sample{};
    sample.pixelX = x;
    sample.object = PaperItem;
    sample.diffuse = diffuse;
    shader.evaluate(instance, &sample);
}

// The surface pass over a 24 x 1 render with a textured diffuse channel, the protection shader
// over pixel 2, then the image pass over a grey frame. Past pixel 7 whole groups of eight pixels
// share the surface, so the image pass runs them together where the processor can.
constexpr std::int32_t PencilWidth = 24;

void CheckPencil(Checks &checks, const LoadedModule &module) {
    const ServerRow *surfaceRow = module.Find("ShaderHandler", "Glimmerkit_PencilShader");
    const ServerRow *guardRow = module.Find("ShaderHandler", "Glimmerkit_PencilProtection");
    const ServerRow *filterRow = module.Find("ImageFilterHandler", "Glimmerkit_PencilShader");
    ShaderHandler surface, guard;
    ImageFilterHandler filter;
    if (!surfaceRow || !guardRow || !filterRow || !Activated(*surfaceRow, surface) ||
        !Activated(*guardRow, guard) || !Activated(*filterRow, filter)) {
        return checks.Expect(false, "pencil activations");
    }
    // Variation (1 - diffuse) x 255: 255, 191, 255, 159, then 191 and 159 by turns.
    auto diffuse = [](std::int32_t x) {
        const double firstFour[4] = {0.0, 0.25, 0.0, 0.375};
        return x < 4 ? firstFour[x] : x % 2 ? 0.375 : 0.25;
    };
    {
        LiveInstance pencil{surface.create(), surface.destroy};
        LiveInstance protection{guard.create(), guard.destroy};
        if (!pencil.instance || !protection.instance) return checks.Expect(false, "pencil create");
        surface.init(pencil.instance);
        guard.init(protection.instance);
        for (std::int32_t x = 0; x < PencilWidth; ++x) {
            ShadePaper(surface, pencil.instance, x, diffuse(x));
        }
        ShadePaper(guard, protection.instance, 2, 0.0);
        surface.cleanup(pencil.instance);
        guard.cleanup(protection.instance);
    }
    checks.Equal(memoryBlocks[PencilBlockName].size(), std::size_t{PencilWidth * 16},
                 "pencil block: one 16-byte record per pixel of the 24 x 1 frame");

    // Grey 128 has the brightness M = 384 x 0.33333334 x 0.003921569 = 0.50196; black lines
    // cover the pixel with 1 - T, T = M + (255 - v) x 0.003921569, clamped to 1:
    // v 255: T = 0.50196, 128 -> 64 -> 32; v 191: T = 0.75294, 128 -> 96 -> 72;
    // v 159: T = 0.87843, 128 -> 112 -> 98; pixel 2 was blanked and stays 128.
    ProgressLog progress;
    const Frame out =
        RunFilter(filter, {}, Filled(PencilWidth, 1, {128, 128, 128, 200}), &progress);
    std::vector<int> reds, expected = {32, 72, 128, 98};
    for (std::int32_t x = 4; x < PencilWidth; ++x) expected.push_back(x % 2 ? 98 : 72);
    bool grey = out.width == PencilWidth;
    for (std::int32_t x = 0; grey && x < PencilWidth; ++x) {
        const std::vector<int> p = Pixel(out, x, 0);
        reds.push_back(p[0]);
        grey = p[1] == p[0] && p[2] == p[0] && p[3] == 200;
    }
    checks.Equal(reds, expected, "pencil lines on the frame");
    checks.Expect(grey, "pencil lines: grey in, grey out, alpha kept");
    checks.Expect(
        progress.total == 1 && progress.steps == std::vector<std::uint32_t>{10} && progress.done,
        "pencil image pass progress");
    checks.Equal(memoryBlocks[PencilBlockName], std::vector<unsigned char>(PencilWidth * 16, 0),
                 "pencil block cleared after the frame");
}

// ---- Parent to object -----------------------------------------------------------------------

// The moved item's own motion, as the motion sample's calls read and set it.
struct OwnMotion {
    double position[3] = {1, 2, 3};
    double rotation[3] = {0.25, 0, 0};
    double scale[3] = {2, 2, 2};
    std::vector<std::int32_t> setCodes;
} ownMotion;

double *OwnField(std::int32_t code) {
    return code == ItemParamPosition   ? ownMotion.position
           : code == ItemParamRotation ? ownMotion.rotation
           : code == ItemParamScale    ? ownMotion.scale
                                       : nullptr;
}
void GetOwn(std::int32_t code, double /*time*/, double value[3]) {
    const double *field = OwnField(code);
    for (int i = 0; i < 3; ++i) value[i] = field ? field[i] : 0.0;
}
void SetOwn(std::int32_t code, const double value[3]) {
    ownMotion.setCodes.push_back(code);
    if (double *field = OwnField(code)) std::copy(value, value + 3, field);
}

void CheckParentObject(Checks &checks, const LoadedModule &module) {
    const ServerRow *row = module.Find("ItemMotionHandler", "Glimmerkit_ParentObject");
    ItemMotionHandler motion;
    if (!row || !Activated(*row, motion)) return checks.Expect(false, "parent activation");
    LiveInstance live{motion.create(), motion.destroy};
    if (!live.instance) return checks.Expect(false, "parent create");
    Load(motion.load, live.instance, {"Paper"});
    const MotionSample sample{0.5, GetOwn, SetOwn};
    motion.evaluate(live.instance, &sample);
    // Paper's world position added, its rotation added, its scale multiplied.
    const std::vector<double> moved = {ownMotion.position[0], ownMotion.position[1],
                                       ownMotion.position[2], ownMotion.rotation[0],
                                       ownMotion.scale[0],    ownMotion.scale[1]};
    checks.Equal(moved, std::vector<double>{11, 2, 3, 0.75, 1, 2},
                 "parent to object: (1, 2, 3) + (10, 0, 0), 0.25 + 0.5, 2 x 0.5");
    checks.Equal(ownMotion.setCodes, std::vector<std::int32_t>{1, 5, 6},
                 "parent to object sets position, rotation, scale in order");
}

// ---- VistaPro script writer and reader ------------------------------------------------------

std::string Bytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> LastMessage() {
    return messages.empty() ? std::vector<std::string>{} : messages.back();
}

void CheckVistaScripts(Checks &checks, const LoadedModule &module, const fs::path &folder) {
    const ServerRow *write = module.Find("LayoutGeneric", "Glimmerkit_VistaScriptWrite");
    const ServerRow *read = module.Find("LayoutGeneric", "Glimmerkit_VistaScriptRead");
    if (!write || !read) return checks.Expect(false, "VistaPro rows");

    sceneFile = (folder / "canyon.lws").string();
    sceneInfo.filename = sceneFile.c_str();
    checks.Equal(write->activate(3, Global, nullptr, nullptr), std::int32_t{StatusOk},
                 "VistaPro write: status 0");
    // Columns x, z, y, -bank, -heading, -pitch in degrees; the delta from the second line on.
    const std::string header =
        "Vista Script File\r\n\tCameraX,\tCameraY,\tCameraZ,\tBank,\tHeading,\tPitch,\t(delta)\r\n";
    checks.Equal(Bytes(folder / "canyon.scr"),
                 header +
                     "\t1.5,\t-3,\t20,\t14.3239,\t-28.6479,\t-0,\t\r\n"
                     "\t2.5,\t-3,\t20,\t14.3239,\t-28.6479,\t-0,\t(1)\r\n",
                 "VistaPro script bytes, CR LF line ends");
    checks.Equal(LastMessage(), std::vector<std::string>{"File written successfully."},
                 "VistaPro write message");

    fileChoice = (folder / "canyon.scr").string();
    checks.Equal(read->activate(3, Global, nullptr, nullptr), std::int32_t{StatusOk},
                 "VistaPro read: status 0");
    // x = c1, y = c3, z = c2, heading = -c5, pitch = -c6, bank = -c4; keys from frame 0.
    checks.Equal(Bytes(folder / "canyon.mot"),
                 std::string("LWMO\r\n1\r\n9\r\n2\r\n"
                             "1.5 20 -3 28.6479 0 -14.3239\r\n1 1 1 0 0 0 0 0\r\n"
                             "2.5 20 -3 28.6479 0 -14.3239\r\n1 1 1 1 0 0 0 0\r\n"),
                 "motion file bytes");
    checks.Equal(LastMessage(),
                 std::vector<std::string>{"Translation successful!  Output file:",
                                          (folder / "canyon.mot").string()},
                 "VistaPro read message");
}

}  // namespace

int main(int argc, char **argv) {
    const std::string path = argc > 1 ? argv[1] : DefaultModulePath();
    // The check's own folder inside the one given, made afresh and removed afterwards.
    const fs::path folder =
        (argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path()) / "glimmer_loader_files";
    std::error_code error;
    fs::remove_all(folder, error);
    fs::create_directories(folder, error);

    Checks checks;
    try {
        const LoadedModule module = LoadedModule::Open(path);
        std::printf("loaded %s (%u-bit)\n", path.c_str(),
                    static_cast<unsigned>(sizeof(void *) * 8));
        CheckHeader(checks, module);
        CheckRows(checks, module);
        CheckActivations(checks, module);
        CheckFresnel(checks, module);
        CheckBrightnessContrast(checks, module);
        CheckVideoFilters(checks, module);
        CheckPencil(checks, module);
        CheckParentObject(checks, module);
        CheckVistaScripts(checks, module, folder);
    } catch (const LoadError &e) {
        checks.Expect(false, e.what());
    }
    fs::remove_all(folder, error);
    std::printf("%s: %d check(s) failed\n", checks.failures() ? "FAILED" : "PASSED",
                checks.failures());
    return checks.failures() ? 1 : 0;
}
