#include "app/studio/server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "app/studio/http_json.h"
#include "standin/base/files.h"

using nlohmann::json;

namespace {
constexpr char Loopback[] = "127.0.0.1";
constexpr int RequestThreads = 32;

// The page with the token in a meta element after its character set.
std::string WithToken(std::string page, const std::string &token) {
    const std::string charset = "<meta charset=\"utf-8\">";
    const std::size_t at = page.find(charset);
    if (at == std::string::npos) throw StudioError(500, "the page has no <meta charset=\"utf-8\">");
    page.insert(at + charset.size(), "\n<meta name=\"studio-token\" content=\"" + token + "\">");
    return page;
}
}  // namespace

std::string StudioWebFolder() {
    const std::string beside = FolderOf(DefaultModulePath()) + "web/studio";
    if (std::filesystem::exists(beside + "/index.html")) return beside;
    return GLIMMER_STUDIO_WEB;
}

namespace {
// The studio's session: its notes on the scene are printed before the page is served.
HostSession OpenStudioSession(const SessionOptions &options, const std::string &scenePath) {
    Notes notes;
    HostSession session = OpenSession(options, scenePath, notes);
    for (const std::string &note : notes) std::cerr << "glimmerhost: warning: " << note << "\n";
    return session;
}
}  // namespace

StudioServer::StudioServer(const SessionOptions &options, const std::string &scenePath,
                           std::string webFolder)
    : options_(options),
      session_(OpenStudioSession(options, scenePath)),
      webFolder_(std::move(webFolder)),
      token_(NewToken()),
      http_(std::make_unique<httplib::Server>()) {
    // The folder is taken whole: the scene is found again however the working folder moves.
    const std::string absolute = std::filesystem::absolute(scenePath).lexically_normal().string();
    // Each preview loads the module afresh by this name, whatever the working folder is then.
    if (!options_.modulePath.empty()) {
        options_.modulePath = std::filesystem::absolute(options_.modulePath).string();
    }
    // The page's scene is the one edited; each request begins the session's work over it.
    session_.host().quietMessages = true;
    firstFrame_ = session_.host().scene.settings.firstFrame;
    moduleThread_ = std::make_unique<ModuleThread>(session_);
    // The tools' settings by label are played on their panels on the module's thread, as
    // every command plays them.
    const auto settle = [this](const Scene &written) {
        return moduleThread_->Call(ModuleThread::Length::Brief, [&](HostSession &session) {
            session.Begin(written, {});
            session.ApplySettings();
            return session.host().scene;
        });
    };
    scene_ = std::make_unique<StudioScene>(absolute, settle);
    Route();
}

StudioServer::~StudioServer() = default;

int StudioServer::Bind(int port) {
    const int bound = port == 0 ? http_->bind_to_any_port(Loopback)
                                : (http_->bind_to_port(Loopback, port) ? port : -1);
    if (bound < 0) {
        throw UsageError("--port " + std::to_string(port) + ": port " + std::to_string(port) +
                         " is in use (or " + Loopback + " cannot listen on it)");
    }
    port_ = bound;
    return bound;
}

void StudioServer::Run() { http_->listen_after_bind(); }

void StudioServer::Stop() {
    // A render in progress ends at its next row rather than holding the server up.
    renders_.StopAll();
    http_->stop();
}

std::string StudioServer::KeepUnsaved() {
    const std::lock_guard<std::mutex> lock(sceneMutex_);
    return scene_->KeepUnsaved();
}

std::string StudioServer::KeptEdits() {
    const std::lock_guard<std::mutex> lock(sceneMutex_);
    const std::string kept = scene_->RecoveryPath();
    return std::filesystem::is_regular_file(kept) ? kept : "";
}

bool StudioServer::HostAllowed(const std::string &host, const std::string &origin) const {
    // Only the loopback names with this port: a page of another site that a rebound name
    // points here sends its own name.
    const std::string port = ":" + std::to_string(port_);
    const bool hostOk = host == Loopback + port || host == "localhost" + port;
    const bool originOk = origin.empty() || origin == "http://" + host;
    return hostOk && originOk;
}

void StudioServer::Route() {
    httplib::Server &http = *http_;
    // The port is this server's alone: SO_REUSEADDR without SO_REUSEPORT, so that a second
    // studio on the same port is refused rather than sharing the requests.
    http.set_socket_options([](int socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Connections that send slowly each hold a thread and time out; enough threads are left
    // for the page.
    http.new_task_queue = [] { return new httplib::ThreadPool(RequestThreads); };
    // An answer's header and body go out at once: with Nagle's wait, the body of a small answer
    // waited for the page's delayed acknowledgement of the header, some 40 ms per request.
    http.set_tcp_nodelay(true);
    http.set_read_timeout(5, 0);
    http.set_write_timeout(5, 0);
    http.set_keep_alive_timeout(1);
    http.set_payload_max_length(1 << 20);
    http.set_exception_handler([](const httplib::Request &, httplib::Response &res,
                                  std::exception_ptr failure) { AnswerFailure(res, failure); });
    // Every refusal carries a one-line JSON reason, unknown paths included.
    http.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request &, httplib::Response &res) {
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            Refuse(res, res.status, res.status == 404 ? "no such page" : "refused");
            return httplib::Server::HandlerResponse::Handled;
        }));
    http.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        if (!HostAllowed(req.get_header_value("Host"), req.get_header_value("Origin"))) {
            Refuse(res, 403,
                   "this server answers only http://127.0.0.1:" + std::to_string(port_) + "/");
            return httplib::Server::HandlerResponse::Handled;
        }
        // JSON only: another site's page cannot send it without asking first.
        if (req.method == "POST" &&
            req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
            Refuse(res, 415, "requests must be sent as application/json");
            return httplib::Server::HandlerResponse::Handled;
        }
        res.set_header("Cache-Control", "no-store");
        // No other site's page may frame this one or take its answers for another type.
        res.set_header("X-Frame-Options", "DENY");
        res.set_header("Content-Security-Policy", "frame-ancestors 'none'");
        res.set_header("X-Content-Type-Options", "nosniff");
        // The API answers the page only: it sends the token it was served with, which another
        // site's page cannot read (an image or a form of its own sends none).
        if (req.path.rfind("/api/", 0) == 0 && req.get_header_value("X-Studio-Token") != token_) {
            Refuse(res, 403, "the studio's API answers its own page only (reload the page)");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // The page's own files, by fixed name only.
    constexpr char Script[] = "text/javascript; charset=utf-8";
    const std::pair<const char *, const char *> files[] = {
        {"index.html", "text/html; charset=utf-8"},
        {"studio.css", "text/css; charset=utf-8"},
        {"viewer.css", "text/css; charset=utf-8"},
        {"studio.js", Script},
        {"api.js", Script},
        {"dom.js", Script},
        {"fields.js", Script},
        {"live.js", Script},
        {"outline.js", Script},
        {"panel.js", Script},
        {"pixels.js", Script},
        {"compare.js", Script},
        {"viewer.js", Script},
        {"preview.js", Script},
        {"state.js", Script}};
    for (const auto &[name, type] : files) {
        const std::string file = webFolder_ + "/" + name;
        const std::string contentType = type;
        const bool page = std::string(name) == "index.html";
        const auto serve = Guarded(
            [this, file, contentType, page](const httplib::Request &, httplib::Response &res) {
                std::string text = ReadWholeFile(file);
                if (page) text = WithToken(text, token_);
                res.set_content(text, contentType.c_str());
            });
        http.Get(std::string("/") + name, serve);
        if (std::string(name) == "index.html") http.Get("/", serve);
    }

    // The page has no icon; the browser's request for one is answered with nothing.
    http.Get("/favicon.ico",
             [](const httplib::Request &, httplib::Response &res) { res.status = 204; });

    RouteScene();
    RouteRenders();
}

json StudioServer::Outline() {
    const std::lock_guard<std::mutex> lock(sceneMutex_);
    json outline = scene_->Outline(session_.module());
    outline["commands"] = json::array();
    for (const ServerRow &row : session_.module().rows()) {
        if (row.className == GenericClass) outline["commands"].push_back(row.serverName);
    }
    return outline;
}

// The scene list and its edits: answered at once, renders or not.
void StudioServer::RouteScene() {
    httplib::Server &http = *http_;
    // A POST handler of a JSON body, answered with JSON.
    const auto post = [&http](const char *path, std::function<json(const json &)> answer) {
        http.Post(path, Guarded([answer = std::move(answer)](const httplib::Request &req,
                                                             httplib::Response &res) {
                      Answer(res, 200, answer(RequestJson(req)));
                  }));
    };
    http.Get("/api/scene", Guarded([this](const httplib::Request &, httplib::Response &res) {
                 Answer(res, 200, Outline());
             }));
    post("/api/panel", [this](const json &body) { return Panel(body); });
    post("/api/command", [this](const json &body) { return Command(body); });
    post("/api/tool/add", [this](const json &body) {
        const std::lock_guard<std::mutex> lock(sceneMutex_);
        return json{{"tool", scene_->Add(session_.module(), TextField(body, "stack"),
                                         TextField(body, "server"))}};
    });
    post("/api/tool/remove", [this](const json &body) {
        const std::lock_guard<std::mutex> lock(sceneMutex_);
        const std::string place = TextField(body, "tool");
        scene_->Tool(place);
        RequireSameTool(place, body);
        scene_->Remove(place);
        return json{{"removed", place}};
    });
    post("/api/tool/move", [this](const json &body) {
        const std::lock_guard<std::mutex> lock(sceneMutex_);
        const std::string place = TextField(body, "tool");
        scene_->Tool(place);
        RequireSameTool(place, body);
        return json{{"tool", scene_->Move(place, IntegerField(body, "by", -1000, 1000))}};
    });
    post("/api/undo", [this](const json &) {
        const std::lock_guard<std::mutex> lock(sceneMutex_);
        return json{{"undone", scene_->Undo()}};
    });
    post("/api/redo", [this](const json &) {
        const std::lock_guard<std::mutex> lock(sceneMutex_);
        return json{{"redone", scene_->Redo()}};
    });
    // Edits an earlier run kept: taken as unsaved edits, or thrown away, at the user's word.
    post("/api/recovery/restore", [this](const json &) {
        const std::lock_guard<std::mutex> lock(sceneMutex_);
        scene_->Recover();
        return json{{"restored", true}};
    });
    post("/api/recovery/discard", [this](const json &) {
        const std::lock_guard<std::mutex> lock(sceneMutex_);
        scene_->DiscardRecovery();
        return json{{"discarded", true}};
    });
    post("/api/save", [this](const json &body) {
        const std::string name = body.contains("as") ? TextField(body, "as") : "";
        const std::lock_guard<std::mutex> lock(sceneMutex_);
        return json{{"saved", scene_->Save(name)}};
    });
}

// A request that names the tool's number as well ("id", as the scene list gave it) is refused
// with 409 when another tool has taken the place since.
void StudioServer::RequireSameTool(const std::string &place, const json &body) const {
    if (!body.contains("id")) return;
    scene_->RequireId(place, IntegerField(body, "id", 0, INT32_MAX));
}

// A file request is answered only with the paths typed in the page, relative ones taken from
// the scene's folder, and each must lie in that folder (links followed).
std::vector<std::string> StudioServer::ChoicesOf(const json &body) const {
    namespace fs = std::filesystem;
    const std::string folder = FolderOf(scene_->path());
    const fs::path inside = fs::weakly_canonical(folder);
    std::vector<std::string> choices;
    for (const json &path : body.value("choose", json::array())) {
        if (!path.is_string()) throw StudioError(400, "\"choose\" must be an array of paths");
        const std::string typed = path.get<std::string>();
        const std::string name = ToolFileName(typed, folder);
        const bool plain = !HasControlCharacter(typed);
        const fs::path resolved = fs::weakly_canonical(name);
        const auto [end, at] =
            std::mismatch(inside.begin(), inside.end(), resolved.begin(), resolved.end());
        if (!plain || end != inside.end() || at == resolved.end()) {
            throw StudioError(403,
                              "\"" + typed + "\": files must be in the scene's folder, " + folder);
        }
        choices.push_back(name);
    }
    return choices;
}
