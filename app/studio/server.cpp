#include "app/studio/server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>

#include "standin/base/files.h"
#include "standin/frames/filter_stack.h"
#include "standin/io/image_output.h"
#include "standin/module/handler.h"
#include "standin/module/records.h"
#include "standin/render/renderer.h"
#include "standin/scene/mesh.h"

using nlohmann::json;

namespace {
constexpr char Loopback[] = "127.0.0.1";
constexpr int RequestThreads = 32;

// A new random token for the page, 32 hexadecimal digits.
std::string NewToken() {
    std::random_device random;
    std::string token;
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) token += digits[random() % 16];
    return token;
}

// The page with the token in a meta element after its character set.
std::string WithToken(std::string page, const std::string &token) {
    const std::string charset = "<meta charset=\"utf-8\">";
    const std::size_t at = page.find(charset);
    if (at == std::string::npos) throw StudioError(500, "the page has no <meta charset=\"utf-8\">");
    page.insert(at + charset.size(), "\n<meta name=\"studio-token\" content=\"" + token + "\">");
    return page;
}

// The page asked the render to stop.
struct RenderStopped {};

void Answer(httplib::Response &res, int status, const json &body) {
    res.status = status;
    // Text that is not UTF-8 (a query's bytes, say) is shown with replacement characters.
    res.set_content(body.dump(-1, ' ', true, json::error_handler_t::replace), "application/json");
}

void Refuse(httplib::Response &res, int status, const std::string &why) {
    Answer(res, status, json{{"error", why}});
}

// Answers the exception that a request ended with: the user's mistakes as 4xx, one line each.
void AnswerFailure(httplib::Response &res, std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const StudioError &e) {
        Refuse(res, e.status, e.what());
    } catch (const RenderStopped &) {
        Refuse(res, 409, "the render was stopped");
    } catch (const json::exception &e) {
        Refuse(res, 400, std::string("bad request: ") + e.what());
    } catch (const UsageError &e) {
        Refuse(res, 400, e.what());
    } catch (const SceneError &e) {
        Refuse(res, 400, e.what());
    } catch (const HostError &e) {
        Refuse(res, 422, e.what());
    } catch (const MeshError &e) {
        Refuse(res, 422, e.what());
    } catch (const ImageError &e) {
        Refuse(res, 422, e.what());
    } catch (const std::exception &e) {
        Refuse(res, 500, e.what());
    } catch (...) {
        Refuse(res, 500, "unexpected failure");
    }
}

// A handler whose every exception becomes an answer.
httplib::Server::Handler Guarded(
    std::function<void(const httplib::Request &, httplib::Response &)> run) {
    return [run = std::move(run)](const httplib::Request &req, httplib::Response &res) {
        try {
            run(req, res);
        } catch (...) {
            AnswerFailure(res, std::current_exception());
        }
    };
}

// Arrays and objects nested deeper than this are refused before they are parsed: the parsed
// value would be taken apart by recursion as deep.
constexpr int MostNesting = 64;

// How deeply the JSON text's arrays and objects nest at most (brackets in strings aside).
int Nesting(const std::string &text) {
    int depth = 0, most = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            most = std::max(most, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return most;
}

json RequestJson(const httplib::Request &req) {
    if (Nesting(req.body) > MostNesting) {
        throw StudioError(400, "the request nests deeper than " + std::to_string(MostNesting));
    }
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        throw StudioError(400, "the request body must be a JSON object");
    }
    return body;
}

// A whole number of the body (which has the key) from low to high, or StudioError 400.
std::int32_t IntegerField(const json &body, const char *key, std::int32_t low, std::int32_t high) {
    const json &value = body.at(key);
    bool fits = false;
    if (value.is_number_unsigned()) {
        const std::uint64_t number = value.get<std::uint64_t>();
        fits = number <= std::uint64_t(high) && (low <= 0 || number >= std::uint64_t(low));
    } else if (value.is_number_integer()) {
        const std::int64_t number = value.get<std::int64_t>();
        fits = number >= low && number <= high;
    }
    if (!fits) {
        throw StudioError(400, std::string("\"") + key + "\" must be a whole number from " +
                                   std::to_string(low) + " to " + std::to_string(high));
    }
    return value.get<std::int32_t>();
}

std::string TextField(const json &body, const char *key) {
    if (!body.contains(key) || !body[key].is_string()) {
        throw StudioError(400, std::string("expected \"") + key + "\" as text");
    }
    return body[key].get<std::string>();
}

// Records as the page holds them (each character one byte), or StudioError 400.
std::vector<std::string> RecordsOf(const json &texts) {
    if (!texts.is_array()) throw StudioError(400, "\"records\" must be an array of text");
    std::vector<std::string> records;
    for (const json &text : texts) {
        std::string bytes, problem;
        if (!text.is_string() || !BytesFromText(text.get<std::string>(), bytes, problem)) {
            throw StudioError(400, "records: " + (problem.empty() ? "expected text" : problem));
        }
        records.push_back(std::move(bytes));
    }
    return records;
}

// The page's edits as a panel script: {"set": LABEL, "value": V} or {"press": LABEL}.
std::vector<PanelAction> ActionsOf(const json &list) {
    if (!list.is_array()) throw StudioError(400, "\"actions\" must be an array");
    std::vector<PanelAction> actions;
    for (const json &step : list) {
        PanelAction action;
        if (step.is_object() && step.contains("set") && step["set"].is_string() &&
            step.contains("value")) {
            action.label = step["set"].get<std::string>();
            const json &value = step["value"];
            action.value = value.is_string() ? value.get<std::string>() : value.dump();
        } else if (step.is_object() && step.contains("press") && step["press"].is_string()) {
            action.kind = PanelAction::Kind::Press;
            action.label = step["press"].get<std::string>();
        } else {
            throw StudioError(400,
                              "an action is {\"set\": LABEL, \"value\": V} or {\"press\": LABEL}");
        }
        actions.push_back(action);
    }
    return actions;
}

// A render's progress as the page polls it, cleared however the render ends.
class RenderProgress {
public:
    RenderProgress(std::atomic<bool> &rendering, std::atomic<bool> &stop, std::atomic<int> &row,
                   std::atomic<int> &rows)
        : rendering_(rendering) {
        stop = false;
        row = 0;
        rows = 0;
        rendering_ = true;
    }
    ~RenderProgress() { rendering_ = false; }
    RenderProgress(const RenderProgress &) = delete;
    RenderProgress &operator=(const RenderProgress &) = delete;

private:
    std::atomic<bool> &rendering_;
};

std::int32_t QueryNumber(const httplib::Request &req, const char *key, std::int32_t fallback,
                         std::int32_t low, std::int32_t high) {
    if (!req.has_param(key)) return fallback;
    const std::string text = req.get_param_value(key);
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used);
        if (used == text.size() && value >= low && value <= high) {
            return static_cast<std::int32_t>(value);
        }
    } catch (const std::exception &) {
    }
    throw StudioError(400, std::string(key) + " \"" + text + "\": expected a whole number from " +
                               std::to_string(low) + " to " + std::to_string(high));
}
}  // namespace

std::string StudioWebFolder() {
    const std::string beside = FolderOf(DefaultModulePath()) + "web/studio";
    if (std::filesystem::exists(beside + "/index.html")) return beside;
    return GLIMMER_STUDIO_WEB;
}

StudioServer::StudioServer(const GlobalOptions &options, const std::string &scenePath,
                           std::string webFolder)
    : options_(options),
      session_(OpenSession(options, scenePath)),
      webFolder_(std::move(webFolder)),
      token_(NewToken()),
      http_(std::make_unique<httplib::Server>()) {
    // The folder is taken whole: the scene is found again however the working folder moves.
    const std::string absolute = std::filesystem::absolute(scenePath).lexically_normal().string();
    // The page's scene is the one edited; each request begins the session's work over it.
    session_.host().quietMessages = true;
    Scene scene = session_.host().scene;
    firstFrame_ = scene.settings.firstFrame;
    scene_ = std::make_unique<StudioScene>(absolute, std::move(scene));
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
    stopRender_ = true;
    http_->stop();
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
    const std::pair<const char *, const char *> files[] = {
        {"index.html", "text/html; charset=utf-8"},
        {"studio.js", "text/javascript; charset=utf-8"},
        {"studio.css", "text/css; charset=utf-8"}};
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

    http.Get("/api/scene", Guarded([this](const httplib::Request &, httplib::Response &res) {
                 const std::lock_guard<std::mutex> lock(moduleMutex_);
                 json outline = scene_->Outline(session_.module());
                 outline["commands"] = json::array();
                 for (const ServerRow &row : session_.module().rows()) {
                     if (row.className == GenericClass)
                         outline["commands"].push_back(row.serverName);
                 }
                 Answer(res, 200, outline);
             }));
    http.Post("/api/panel", Guarded([this](const httplib::Request &req, httplib::Response &res) {
                  const json body = RequestJson(req);
                  const std::lock_guard<std::mutex> lock(moduleMutex_);
                  Answer(res, 200, Panel(body));
              }));
    http.Post("/api/command", Guarded([this](const httplib::Request &req, httplib::Response &res) {
                  const json body = RequestJson(req);
                  const std::lock_guard<std::mutex> lock(moduleMutex_);
                  Answer(res, 200, Command(body));
              }));
    http.Get("/api/render", Guarded([this](const httplib::Request &req, httplib::Response &res) {
                 const std::int32_t frame =
                     QueryNumber(req, "frame", firstFrame_, INT32_MIN, INT32_MAX);
                 const std::int32_t width = QueryNumber(req, "width", 320, 1, 2048);
                 const std::int32_t height = QueryNumber(req, "height", 180, 1, 2048);
                 const auto start = std::chrono::steady_clock::now();
                 const std::string png = Render(frame, width, height);
                 const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start);
                 res.set_header("X-Render-Milliseconds", std::to_string(took.count()));
                 res.set_content(png, "image/png");
             }));
    http.Get("/api/progress", Guarded([this](const httplib::Request &, httplib::Response &res) {
                 Answer(res, 200,
                        json{{"rendering", rendering_.load()},
                             {"row", renderRow_.load()},
                             {"rows", renderRows_.load()}});
             }));
    http.Post("/api/render/stop", Guarded([this](const httplib::Request &, httplib::Response &res) {
                  stopRender_ = true;
                  Answer(res, 200, json{{"stopping", rendering_.load()}});
              }));
    http.Post("/api/tool/add", Guarded([this](const httplib::Request &req, httplib::Response &res) {
                  const json body = RequestJson(req);
                  const std::lock_guard<std::mutex> lock(moduleMutex_);
                  const std::string place = scene_->Add(session_.module(), TextField(body, "stack"),
                                                        TextField(body, "server"));
                  Answer(res, 200, json{{"tool", place}});
              }));
    http.Post("/api/tool/remove",
              Guarded([this](const httplib::Request &req, httplib::Response &res) {
                  const json body = RequestJson(req);
                  const std::lock_guard<std::mutex> lock(moduleMutex_);
                  const std::string place = TextField(body, "tool");
                  scene_->Tool(place);
                  RequireSameTool(place, body);
                  scene_->Remove(place);
                  Answer(res, 200, json{{"removed", body["tool"]}});
              }));
    http.Post("/api/save", Guarded([this](const httplib::Request &req, httplib::Response &res) {
                  const json body = RequestJson(req);
                  const std::string name = body.contains("as") ? TextField(body, "as") : "";
                  const std::lock_guard<std::mutex> lock(moduleMutex_);
                  Answer(res, 200,
                         json{{"saved", scene_->Save(name)}, {"note", "comments are not kept"}});
              }));
}

// Opens the tool's panel on an instance loaded from its records (or the page's working
// records) and plays the page's edits on it. Accepted, the instance's records come back; with
// "commit" they become the tool's records in the scene, as the host keeps them on OK.
json StudioServer::Panel(const json &body) {
    const std::string place = TextField(body, "tool");
    const ToolPlace tool = scene_->Tool(place);
    RequireSameTool(place, body);
    const ServerRow *interfaceRow =
        session_.module().Find(InterfaceClassOf(tool.handlerClass), tool.use->server);
    if (!interfaceRow) throw StudioError(404, tool.use->server + " has no options panel");
    const std::vector<std::string> records =
        body.contains("records") ? RecordsOf(body["records"]) : tool.use->records;
    std::vector<PanelAction> script = ActionsOf(body.value("actions", json::array()));
    const bool accept = body.value("accept", false);
    const bool commit = body.value("commit", false);
    if (commit && !accept) throw StudioError(400, "\"commit\" needs \"accept\"");

    session_.Begin(scene_->scene(), ChoicesOf(body));
    if (!accept) script.push_back({PanelAction::Kind::Cancel, "", ""});
    session_.host().panels().script = script;
    const HostSession::PanelOutcome outcome = session_.OpenPanel(*interfaceRow, records);
    json report = PanelReport(outcome.status);
    report["tool"] = place;
    report["server"] = tool.use->server;
    if (outcome.records) {
        report["records"] = RecordsJson(*outcome.records);
        if (commit) scene_->SetRecords(place, *outcome.records);
    }
    return report;
}

// Runs a generic command (the About box, a distance readout, a motion script) over the scene
// as the page has it, at the frame asked for, and plays the page's edits on the panel it opens.
// Without "accept" the panel is cancelled, so that the page can show its controls first.
json StudioServer::Command(const json &body) {
    const std::string server = TextField(body, "command");
    const ServerRow *row = session_.module().Find(GenericClass, server);
    if (!row) throw StudioError(404, "\"" + server + "\" is not a command of the module");
    std::vector<PanelAction> script = ActionsOf(body.value("actions", json::array()));
    if (!body.value("accept", false)) script.push_back({PanelAction::Kind::Cancel, "", ""});
    std::int32_t frame = firstFrame_;
    if (body.contains("frame")) frame = IntegerField(body, "frame", INT32_MIN, INT32_MAX);

    session_.Begin(scene_->scene(), ChoicesOf(body));
    session_.host().panels().script = script;
    const std::int32_t status = session_.RunCommand(*row, frame);
    json report = PanelReport(status);
    report["command"] = server;
    report["server"] = server;
    return report;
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

// What the page shows of the last panel the tool opened: its title and controls, whether it
// was accepted, and the tool's status and messages.
json StudioServer::PanelReport(std::int32_t status) const {
    const HostContext &host = session_.host();
    const PanelState *panel = host.panels().LastOpened();
    if (panel && !panel->scriptError.empty()) throw StudioError(400, panel->scriptError);
    json report = panel ? PanelJson(host.scene, *panel)
                        : json{{"title", nullptr}, {"controls", json::array()}};
    report["accepted"] = panel && panel->accepted;
    report["status"] = status;
    report["messages"] = MessagesJson(host);
    return report;
}

std::string StudioServer::Render(std::int32_t frame, std::int32_t width, std::int32_t height) {
    const std::lock_guard<std::mutex> lock(moduleMutex_);
    const RenderProgress progress(rendering_, stopRender_, renderRow_, renderRows_);
    Scene scene = scene_->scene();
    scene.settings.width = width;
    scene.settings.height = height;
    session_.Begin(std::move(scene), {});
    HostContext &host = session_.host();

    Renderer renderer(session_.module(), host);
    renderer.onRow = [this](int row, int rows) {
        renderRow_ = row;
        renderRows_ = rows;
        if (stopRender_) throw RenderStopped{};
    };
    Frame image = renderer.RenderFrame(frame);
    std::vector<FilterStep> filters;
    for (const ServerUse &use : host.scene.filters) {
        filters.push_back({session_.module().Find(ClassName(HandlerClass::ImageFilter), use.server),
                           use.records});
    }
    if (!filters.empty()) {
        const double time = frame / host.scene.settings.framesPerSecond;
        image = ApplyFilters(session_.module(), filters, image, time, session_.activationVersion());
    }
    if (!host.scene.settings.alpha) MakeOpaque(image);
    return PngBytes(image);
}
