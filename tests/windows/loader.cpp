// Loads Glimmerkit.p through the stand-in's loader, as the host does, and checks it end to end
// against a small in-process host: the header, the 34 rows and their terminator, every
// activation, a Fresnel sample, a brightness/contrast frame and a VistaPro script written and
// read back. Built for 32-bit Windows (run under Wine) and natively, with the same expected
// values on both.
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
#include <sstream>
#include <string>
#include <vector>

#include "host/module.h"
#include "standin/frames.h"
#include "standin/module_loader.h"
#include "standin/records.h"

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
// (one frame a second), heading 0.5 and bank -0.25 radians; the scene file name is set by
// the VistaPro check.
constexpr ItemId CameraItem = 1;
std::string sceneFile;
SceneInfoRecord sceneInfo{nullptr, 0, 1, 1.0, 640, 480};
std::vector<std::vector<std::string>> messages;
std::string fileChoice;

ItemId FirstItem(std::int32_t kind, ItemId /*parent*/) {
    return kind == ItemKindCamera ? CameraItem : 0;
}
ItemId NextItem(ItemId /*item*/) { return 0; }
const char *ItemName(ItemId item) { return item == CameraItem ? "Camera" : ""; }
void ItemParam(ItemId item, std::int32_t code, double time, double value[3]) {
    value[0] = value[1] = value[2] = 0.0;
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

void *Global(const char *name, int /*useFlags*/) {
    const std::string service = name ? name : "";
    if (service == ServiceItemInfo) return &itemInfo;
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
    LiveInstance live{filter.create(), filter.destroy};
    Load(filter.load, live.instance, {"", "", numbers});
    FrameJob job(frame, 0.0);
    filter.process(live.instance, job.job());
    std::vector<int> reds;
    channelsAgree = true;
    for (std::int32_t x = 0; x < frame.width; ++x) {
        const std::uint8_t *p = job.output().At(x, 0);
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
    LiveInstance live{filter.create(), filter.destroy};
    Frame tall(2, 25);
    FrameJob job(tall, 0.0);
    filter.process(live.instance, job.job());
    const ProgressLog &progress = job.progress();
    checks.Expect(progress.started && progress.total == 25 &&
                      progress.steps == std::vector<std::uint32_t>{10, 10, 10} && progress.done,
                  "brightness/contrast progress: 25 rows in steps of 10");
    checks.Equal(std::string(filter.description(nullptr)),
                 std::string("Glimmerkit - Brightness/Contrast"),
                 "brightness/contrast description");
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
        CheckVistaScripts(checks, module, folder);
    } catch (const LoadError &e) {
        checks.Expect(false, e.what());
    }
    fs::remove_all(folder, error);
    std::printf("%s: %d check(s) failed\n", checks.failures() ? "FAILED" : "PASSED",
                checks.failures());
    return checks.failures() ? 1 : 0;
}
