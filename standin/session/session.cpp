/*
 * Opens a host session from the user's options, either on the module as loaded or on a fresh copy
 * of it. Both ways meet in SessionOver, which checks the scene's servers and the withdrawn
 * services before it builds the session, then applies the scene's settings and hands over the file
 * choices. Bad input throws UsageError, while lesser problems are collected in notes.
 */
#include "standin/session/session.h"

#include <algorithm>

#include "standin/base/files.h"
#include "standin/module/fresh_module.h"
#include "standin/session/servers.h"

namespace {
// The row of a server the scene uses, or a UsageError naming its place in the scene file.
void RequireSceneRow(const LoadedModule &module, const Scene &scene, const std::string &className,
                     const ServerUse &use) {
    // The row is not needed here; the call is made for the error it throws.
    RequireRow(module, className, use.server, scene.path + ": " + use.where + ".server");
}

// Every server use of the scene names a server of its kind.
void CheckSceneServers(const LoadedModule &module, const Scene &scene) {
    const auto check = [&](HandlerClass handlerClass, const ServerUse &use) {
        RequireSceneRow(module, scene, ClassName(handlerClass), use);
    };
    // Walks each item's motion handlers, replacement and surface shaders, and stops at the first
    // server that does not fit.
    for (std::int32_t kind : {ItemKindObject, ItemKindLight, ItemKindCamera}) {
        for (const SceneItem &item : scene.Items(kind)) {
            for (const ServerUse &use : item.motionHandlers) check(HandlerClass::ItemMotion, use);
            if (item.replacement) check(HandlerClass::ObjReplacement, *item.replacement);
            for (const SurfaceSettings &surface : item.surfaces) {
                for (const ServerUse &use : surface.shaders) check(HandlerClass::Shader, use);
            }
        }
    }
    for (const ServerUse &use : scene.filters) check(HandlerClass::ImageFilter, use);
}

// Stops at the first unknown name and lists the known services, one to a line.
void RequireServices(const std::vector<std::string> &without) {
    const std::vector<std::string> &names = HostContext::ServiceNames();
    for (const std::string &service : without) {
        if (std::find(names.begin(), names.end(), service) != names.end()) continue;
        std::string known;
        for (const std::string &name : names) known += "\n  " + name;
        throw UsageError("--without: unknown service \"" + service + "\"; services:" + known);
    }
}

std::string ModulePathOf(const SessionOptions &options) {
    std::string path = options.modulePath.empty() ? DefaultModulePath() : options.modulePath;
    // "Tool.p" becomes "./Tool.p", while a path that already has a slash is left as it is.
    if (path.find('/') == std::string::npos) path = "./" + path;
    return path;
}

// The session of the options over scene on module.
HostSession SessionOver(LoadedModule module, const SessionOptions &options, Scene scene,
                        Notes &notes) {
    // Both checks run before the module and scene are moved into the session, as neither local may
    // be relied on afterwards.
    CheckSceneServers(module, scene);
    RequireServices(options.without);
    HostSession session(std::move(module), std::move(scene), options.activationVersion,
                        options.without);
    for (std::string &warning : session.ApplySettings()) notes.push_back(std::move(warning));
    // A FIFO would hold a tool that opens it, a device feed it without end.
    for (const std::string &answer : options.choose) {
        const std::string problem = NotARegularFile(answer);
        // An empty problem means the answer is acceptable; otherwise its text becomes the end of
        // the error.
        if (!problem.empty()) throw UsageError("--choose " + answer + ": " + problem);
    }
    // Stored once all the answers have passed, and after the scene's settings were applied, so
    // those ran without the choices.
    session.host().fileChoices = options.choose;
    return session;
}
}  // namespace

LoadedModule OpenModule(const SessionOptions &options) {
    return LoadedModule::Open(ModulePathOf(options));
}

HostSession OpenSession(const SessionOptions &options, const std::string &scenePath, Notes &notes) {
    // An empty path means a default-constructed scene, with no file read.
    Scene scene = scenePath.empty() ? Scene() : Scene::Load(scenePath);
    return SessionOver(OpenModule(options), options, std::move(scene), notes);
}

HostSession OpenFreshSession(const SessionOptions &options, Scene scene, Notes &notes) {
    // The scene is taken by value and moved on, so a caller that wants to keep its own passes a
    // copy.
    return SessionOver(OpenFreshModule(ModulePathOf(options)), options, std::move(scene), notes);
}

std::vector<std::string> ToolRecordsOf(HostSession &session, HandlerClass handlerClass,
                                       const ServerUse &use, Notes &notes) {
    HostSession::ToolRecords taken = session.RecordsWithSettings(handlerClass, use);
    if (!taken.warning.empty()) notes.push_back(std::move(taken.warning));
    // The move is needed because a member of a local variable, unlike the variable itself, would
    // be copied on return.
    return std::move(taken.records);
}

std::string FrameOutsideScene(const Scene &scene, std::int32_t frame) {
    const SceneSettings &settings = scene.settings;
    // Both ends are inside: with frames 1 to 60, frame 60 gives an empty string and frame 61 gives
    // the note.
    if (frame >= settings.firstFrame && frame <= settings.lastFrame) return "";
    return "frame " + std::to_string(frame) + " is outside the scene (frames " +
           std::to_string(settings.firstFrame) + " to " + std::to_string(settings.lastFrame) + ")";
}
