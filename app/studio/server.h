// glimmerhost studio's web server: one page on the loopback address that lists the scene's
// tools, opens a tool's panel through the module's own panel code, renders previews and
// saves the scene. The module is called from one thread, as the host calls it: a render
// works on a copy of the scene, so that edits, panels and stops are answered while it runs.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/studio/module_thread.h"
#include "app/studio/preview.h"
#include "app/studio/scene.h"
#include "standin/session/session.h"

namespace httplib {
class Server;
}

class StudioServer {
public:
    // Loads the module and the scene (throws what OpenSession throws); webFolder holds the
    // page's files.
    StudioServer(const SessionOptions &options, const std::string &scenePath,
                 std::string webFolder);
    ~StudioServer();
    StudioServer(const StudioServer &) = delete;
    StudioServer &operator=(const StudioServer &) = delete;

    // Binds 127.0.0.1:port (0: a free port); returns the port. Throws UsageError.
    int Bind(int port);
    // Serves until Stop.
    void Run();
    // Ends Run; callable from another thread.
    void Stop();
    // Writes unsaved edits beside the scene (see StudioScene::KeepUnsaved); returns the file's
    // path, or "" when nothing is unsaved.
    std::string KeepUnsaved();
    // The file of edits an earlier run kept, which the page offers to restore; "" for none.
    std::string KeptEdits();

private:
    void Route();
    void RouteScene();
    void RouteRenders();
    nlohmann::json Outline();
    // view: whether the answer shows the panel (its title, controls and picture).
    nlohmann::json Panel(const nlohmann::json &request, bool view = true);
    nlohmann::json Command(const nlohmann::json &request);
    Frame Render(const nlohmann::json &request, std::chrono::steady_clock::time_point start);
    std::optional<std::vector<std::string>> PlayedRecords(const nlohmann::json &request);
    std::vector<std::string> ChoicesOf(const nlohmann::json &request) const;
    void RequireSameTool(const std::string &place, const nlohmann::json &request) const;
    bool HostAllowed(const std::string &host, const std::string &origin) const;

    SessionOptions options_;
    HostSession session_;  // one host for every request, as the host application has
    std::string webFolder_;
    std::string token_;  // what the page sends with every API request
    std::unique_ptr<httplib::Server> http_;
    int port_ = 0;
    std::int32_t firstFrame_ = 0;  // the frame a render without one shows

    // The scene the page edits, used under its lock; the module's work gets copies of it.
    std::mutex sceneMutex_;
    std::unique_ptr<StudioScene> scene_;
    PreviewRenders renders_;
    MeshCache meshes_;  // the renders' object files, used on the module's thread only
    // Last: its thread ends before what it works on goes.
    std::unique_ptr<ModuleThread> moduleThread_;
};

// The folder of the page's files: web/studio beside glimmerhost, else in the source tree.
std::string StudioWebFolder();
