/*
 * Answers a module's requests for host services by name, handing out tables of plain functions or
 * single functions. These carry no context of their own, so they find their scene and state
 * through one process-wide pointer to the current host. Constructing a HostContext makes it
 * current, a CurrentHostScope switches to another for a while, and both put the earlier one back
 * when they end. A function called with no host current throws from CurrentHost. File requests and
 * messages are recorded on the host, and BeginRender decides whether render memory lives on into
 * the next render.
 */
#include "standin/services/host.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "standin/base/files.h"
#include "standin/module/handler.h"
#include "standin/panels/panels.h"

namespace {
// Not owned. Null means that no host is active: Global then answers null, while CurrentHost
// throws.
HostContext *currentHost = nullptr;

// The names Withdraw accepts. DrawFuncsName is among them although Global has no answer of its own
// for it; withdrawing it changes what the panels service is told.
const char *const ServiceList[] = {ServiceItemInfo, ServiceSceneInfo,     ServiceLightInfo,
                                   ServiceMessages, ServiceFileRequest,   ServiceRenderMemory,
                                   ServicePanels,   ServiceDirectoryInfo, DrawFuncsName};

// Copies text into a module's buffer of size bytes, always NUL-terminated.
void CopyOut(const std::string &text, char *buffer, std::int32_t size) {
    if (!buffer || size <= 0) return;
    // One byte is kept for the NUL: with a size of 8, a text of 10 bytes is cut to its first 7.
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
}

// Why an answer to a file request is not handed to the tool, or "": a name the tool's buffer
// of length bytes cannot hold whole, or something there that is no regular file (a FIFO
// would block the tool, a device would never end).
std::string AnswerProblem(const std::string &answer, std::int32_t length) {
    // The NUL needs a byte too, so a name of 8 bytes takes a buffer of 9. FileRequest relies on
    // this test: an answer that passes is never cut by CopyOut.
    if (length <= 0 || answer.size() >= static_cast<std::size_t>(length)) {
        return answer + ": the name is " + std::to_string(answer.size()) +
               " bytes; the tool's buffer holds " + std::to_string(std::max(length - 1, 0));
    }
    const std::string problem = NotARegularFile(answer);
    return problem.empty() ? "" : answer + ": " + problem;
}

// A name the scene gives relative to its own folder, as the host gives it to tools: a whole
// path, whatever the working folder.
std::string FromSceneFolder(const Scene &scene, const std::string &name) {
    if (name.empty() || name[0] == '/' || scene.path.empty()) return name;
    // lexically_normal works on the text only, without looking at the disk: "/a/b/../c" becomes
    // "/a/c" even where b is a link.
    return std::filesystem::absolute(FolderOf(scene.path) + name).lexically_normal().string();
}
}  // namespace

std::string SceneFileForTools(const Scene &scene) {
    return FromSceneFolder(scene, scene.settings.filename);
}

// "LW Item Info 2".
struct HostServiceTables {
    // 0 stands for "no item", here when the list is empty and in Next after the last one, so a
    // module can walk a list until it gets 0.
    static ItemId First(std::int32_t kind, ItemId) {
        const auto &items = CurrentHost().scene.Items(kind);
        return items.empty() ? 0 : items.front().id;
    }

    static ItemId Next(ItemId item) {
        const Scene &scene = CurrentHost().scene;
        const SceneItem *found = scene.Find(item);
        if (!found) return 0;
        const auto &items = scene.Items(found->kind);
        // The index comes from pointer subtraction, which holds only while Find returns a pointer
        // into the same array that Items gives for that kind.
        const std::size_t index = static_cast<std::size_t>(found - items.data()) + 1;
        return index < items.size() ? items[index].id : 0;
    }

    // The pointer leads into the scene's own string, so it is good only as long as the item and
    // its name stay unchanged.
    static const char *Name(ItemId item) {
        const SceneItem *found = CurrentHost().scene.Find(item);
        return found ? found->name.c_str() : nullptr;
    }

    static void Param(ItemId item, std::int32_t code, double time, double value[3]) {
        HostContext &host = CurrentHost();
        // Must run before the parameter is read, so that whatever the hook changes in the scene
        // for this time is in the value returned.
        if (host.motionAt) host.motionAt(time);
        const Vec3 v = host.scene.Parameter(item, code, time);
        for (int i = 0; i < 3; ++i) value[i] = v[i];
    }

    static std::uint32_t LightFlags(ItemId light) {
        const SceneItem *found = CurrentHost().scene.Find(light);
        return found && found->kind == ItemKindLight ? found->flags : 0;
    }

    static void Ambient(double, double color[3]) {
        const Vec3 &a = CurrentHost().scene.settings.ambient;
        for (int i = 0; i < 3; ++i) color[i] = a[i];
    }

    // Either line may be null and is then left out. Being quiet stops only the printing; the
    // message is still recorded. The printing comes first because the message is moved into the
    // list afterwards.
    static std::int32_t Message(const char *kind, const char *line1, const char *line2) {
        HostContext &host = CurrentHost();
        HostMessage message{kind, {}};
        if (line1) message.lines.emplace_back(line1);
        if (line2) message.lines.emplace_back(line2);
        if (!host.quietMessages) {
            for (const std::string &line : message.lines) {
                std::fprintf(stderr, "%s: %s\n", kind, line.c_str());
            }
        }
        host.messages.push_back(std::move(message));
        return 0;
    }
    static std::int32_t Info(const char *a, const char *b) { return Message("info", a, b); }
    static std::int32_t Error(const char *a, const char *b) { return Message("error", a, b); }

    static std::int32_t FileRequest(const char *title, char *baseName, char *, char *fullName,
                                    std::int32_t length) {
        HostContext &host = CurrentHost();
        FileRequestRecord request;
        request.title = title ? title : "";
        if (baseName && length > 0) {
            // strnlen stops at the buffer's length, so a pattern without a closing NUL is not read
            // beyond its end.
            request.pattern.assign(baseName, strnlen(baseName, static_cast<std::size_t>(length)));
        }
        // Each request uses up one prepared choice, even one that is then refused. With none left
        // the request goes unanswered and the tool gets 0. The name buffer is written only for an
        // accepted answer.
        if (!host.fileChoices.empty()) {
            request.answer = host.fileChoices.front();
            host.fileChoices.erase(host.fileChoices.begin());
            request.refusal = AnswerProblem(request.answer, length);
            request.answered = request.refusal.empty();
            // A missing file does not refuse the answer; it is only noted, and only for a request
            // that reads, since a file to be written need not exist yet.
            request.missing = request.answered && request.ForReading() &&
                              access(request.answer.c_str(), F_OK) != 0;
            if (request.answered) CopyOut(request.answer, fullName, length);
        }
        host.fileRequests.push_back(request);
        return request.answered ? 1 : 0;
    }

    static void *FindMemory(const char *name) {
        auto &blocks = CurrentHost().renderMemory;
        const auto found = blocks.find(name ? name : "");
        return found == blocks.end() ? nullptr : found->second.data();
    }

    static void *CreateMemory(const char *name, std::uint32_t size) {
        HostContext &host = CurrentHost();
        if (host.failRenderMemoryCreation || !name || size == 0) return nullptr;
        // The host hands over memory it has not cleared; a pattern shows what is never written.
        std::vector<unsigned char> &block = host.renderMemory[name];
        // Asking again for a name already in use fills its block with the pattern again, at the
        // new size.
        block.assign(size, 0xCD);
        return block.data();
    }

    static const char *Directory(const char *type) {
        HostContext &host = CurrentHost();
        if (!type || std::strcmp(type, "Content") != 0) return nullptr;
        if (host.scene.settings.contentDirectory.empty()) return nullptr;
        // Kept on the host because the module gets a bare pointer; the text holds until the next
        // such request replaces it.
        host.directoryAnswer_ = FromSceneFolder(host.scene, host.scene.settings.contentDirectory);
        return host.directoryAnswer_.c_str();
    }

    static SceneInfoRecord sceneInfo;
    static std::string sceneFilename;

    static SceneInfoRecord *SceneInfo() {
        const Scene &scene = CurrentHost().scene;
        const SceneSettings &s = scene.settings;
        // The text is stored in a static first because the record below only points to it. Both
        // are shared by the whole process and filled anew at each request, so a later request
        // overwrites what an earlier one returned.
        sceneFilename = SceneFileForTools(scene);
        sceneInfo = {sceneFilename.c_str(), s.firstFrame, s.lastFrame,
                     s.framesPerSecond,     s.width,      s.height};
        return &sceneInfo;
    }
};

SceneInfoRecord HostServiceTables::sceneInfo;
std::string HostServiceTables::sceneFilename;

namespace {
ItemInfoFuncs itemInfo = {HostServiceTables::First, HostServiceTables::Next,
                          HostServiceTables::Name, HostServiceTables::Param};
LightInfoFuncs lightInfo = {HostServiceTables::LightFlags, HostServiceTables::Ambient};
MessageFuncs messageFuncs = {HostServiceTables::Info, HostServiceTables::Error};
RenderMemoryFuncs renderMemoryFuncs = {HostServiceTables::FindMemory,
                                       HostServiceTables::CreateMemory};
}  // namespace

// The previous host is noted before this one takes its place, for the destructor to restore. The
// panels are built on the scene member, since s has been moved from.
HostContext::HostContext(Scene s) : scene(std::move(s)), previous_(currentHost) {
    SetActivationGlobal(Global);
    panels_ = std::make_unique<PanelHost>(scene);
    currentHost = this;
}

namespace {
// A module may remember a block of render memory by its address. Blocks the host drops are
// kept for the life of the process, so that no later block takes an address a module
// remembers.
void RetireRenderMemory(std::map<std::string, std::vector<unsigned char>> &blocks) {
    static std::vector<std::vector<unsigned char>> retired;
    // Moving a vector hands over its buffer, so the bytes stay at the address a module may hold.
    for (auto &named : blocks) retired.push_back(std::move(named.second));
    blocks.clear();
}
}  // namespace

// Keeps the former host and what MakeCurrent returns for the panels, and the destructor puts both
// back. Nested scopes must therefore end in the reverse order of their start.
CurrentHostScope::CurrentHostScope(HostContext &host)
    : host_(currentHost), panels_(PanelHost::MakeCurrent(&host.panels())) {
    currentHost = &host;
}

CurrentHostScope::~CurrentHostScope() {
    currentHost = host_;
    PanelHost::MakeCurrent(panels_);
}

HostContext::~HostContext() {
    // Only a host that is still current gives way to the previous one; if another has taken over,
    // the pointer is left alone.
    if (currentHost == this) currentHost = previous_;
    RetireRenderMemory(renderMemory);
}

// Blocks survive from one render to the next while the size stays the same, so FindMemory still
// finds them. Going from 640 by 480 to 320 by 240 retires them all.
void HostContext::BeginRender(std::int32_t width, std::int32_t height) {
    if (width != renderWidth_ || height != renderHeight_) RetireRenderMemory(renderMemory);
    renderWidth_ = width;
    renderHeight_ = height;
}

PanelHost &HostContext::panels() { return *panels_; }

const std::vector<std::string> &HostContext::ServiceNames() {
    static const std::vector<std::string> names(std::begin(ServiceList), std::end(ServiceList));
    return names;
}

// Returns false for a name that is not in ServiceList, so a misspelt one is noticed.
bool HostContext::Withdraw(const std::string &serviceName) {
    for (const std::string &name : ServiceNames()) {
        if (name == serviceName) {
            withdrawn_.insert(name);
            return true;
        }
    }
    return false;
}

// Says only that the name was not withdrawn; it is true for an unknown name as well, which Global
// answers with null at its end.
bool HostContext::Offers(const std::string &serviceName) const {
    return withdrawn_.count(serviceName) == 0;
}

void *HostContext::Global(const char *serviceName, int) {
    if (!currentHost || !serviceName) return nullptr;
    HostContext &host = *currentHost;
    const std::string name(serviceName);
    if (!host.Offers(name)) return nullptr;
    if (name == ServiceItemInfo) return &itemInfo;
    // Filled at the moment of asking: a change to the scene shows in the record only after another
    // request.
    if (name == ServiceSceneInfo) return HostServiceTables::SceneInfo();
    if (name == ServiceLightInfo) return &lightInfo;
    if (name == ServiceMessages) return &messageFuncs;
    if (name == ServiceFileRequest) {
        // This service and the directory one are a single function, not a table, so the function's
        // own address is the answer.
        return reinterpret_cast<void *>(&HostServiceTables::FileRequest);
    }
    if (name == ServiceRenderMemory) return &renderMemoryFuncs;
    if (name == ServicePanels) return host.panels().Services(host.Offers(DrawFuncsName));
    if (name == ServiceDirectoryInfo) {
        return reinterpret_cast<void *>(&HostServiceTables::Directory);
    }
    return nullptr;
}

HostContext &CurrentHost() {
    if (!currentHost) throw std::logic_error("no stand-in host is active");
    return *currentHost;
}

bool HasCurrentHost() { return currentHost != nullptr; }

// A hook set on the host takes the place of the scene's own lights, which are otherwise evaluated
// at the host's current time.
std::int32_t HostIlluminate(ItemId light, const double position[3], double direction[3],
                            double color[3]) {
    HostContext &host = CurrentHost();
    if (host.illuminate) return host.illuminate(light, position, direction, color) ? 1 : 0;
    return SceneIlluminate(host.scene, light, host.time, position, direction, color) ? 1 : 0;
}

double HostRayTrace(const double start[3], const double direction[3], double color[3]) {
    HostContext &host = CurrentHost();
    if (host.rayTrace) return host.rayTrace(start, direction, color);
    // No geometry to hit: the background colour at no distance.
    for (int i = 0; i < 3; ++i) color[i] = host.scene.settings.background[i];
    return -1.0;
}
