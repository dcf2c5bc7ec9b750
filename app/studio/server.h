// glimmerhost studio's web server: one page on the loopback address that lists the scene's
// tools, opens a tool's panel through the module's own panel code, renders previews and
// saves the scene. The module is called from one request at a time, as the host calls it
// from one thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/studio/scene.h"

namespace httplib {
class Server;
}

class StudioServer {
public:
    // Loads the module and the scene (throws what OpenSession throws); webFolder holds the
    // page's files.
    StudioServer(const GlobalOptions &options, const std::string &scenePath, std::string webFolder);
    ~StudioServer();
    StudioServer(const StudioServer &) = delete;
    StudioServer &operator=(const StudioServer &) = delete;

    // Binds 127.0.0.1:port (0: a free port); returns the port. Throws UsageError.
    int Bind(int port);
    // Serves until Stop.
    void Run();
    // Ends Run; callable from another thread.
    void Stop();

private:
    void Route();
    nlohmann::json Panel(const nlohmann::json &request);
    nlohmann::json Command(const nlohmann::json &request);
    std::vector<std::string> ChoicesOf(const nlohmann::json &request) const;
    void RequireSameTool(const std::string &place, const nlohmann::json &request) const;
    nlohmann::json PanelReport(std::int32_t status) const;
    std::string Render(std::int32_t frame, std::int32_t width, std::int32_t height);
    bool HostAllowed(const std::string &host, const std::string &origin) const;

    GlobalOptions options_;
    HostSession session_;  // one host for every request, as the host application has
    std::string webFolder_;
    std::string token_;  // what the page sends with every API request
    std::unique_ptr<StudioScene> scene_;
    std::unique_ptr<httplib::Server> http_;
    int port_ = 0;
    std::int32_t firstFrame_ = 0;  // the frame a render without one shows

    // The module, the scene and the session's host are used by one request at a time.
    std::mutex moduleMutex_;
    // A render's progress and the page's request to stop it, read without the module lock.
    std::atomic<bool> rendering_{false}, stopRender_{false};
    std::atomic<int> renderRow_{0}, renderRows_{0};
};

// The folder of the page's files: web/studio beside glimmerhost, else in the source tree.
std::string StudioWebFolder();
