#include "app/studio/server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>

#include "app/studio/panel_view.h"
#include "standin/base/files.h"
#include "standin/io/image_output.h"
#include "standin/module/handler.h"
#include "standin/module/records.h"
#include "standin/panels/panel_json.h"
#include "standin/scene/mesh.h"
#include "standin/session/tool_files.h"
#include "standin/session/tools.h"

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
    // The page's scene is the one edited; each request begins the session's work over it.
    session_.host().quietMessages = true;
    Scene scene = session_.host().scene;
    firstFrame_ = scene.settings.firstFrame;
    scene_ = std::make_unique<StudioScene>(absolute, std::move(scene));
    moduleThread_ = std::make_unique<ModuleThread>(session_);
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
    post("/api/save", [this](const json &body) {
        const std::string name = body.contains("as") ? TextField(body, "as") : "";
        const std::lock_guard<std::mutex> lock(sceneMutex_);
        return json{{"saved", scene_->Save(name)}, {"note", "comments are not kept"}};
    });
}

// Previews: each render under the page's ticket, its rows as they are done, and its stop.
void StudioServer::RouteRenders() {
    httplib::Server &http = *http_;
    http.Post("/api/render", Guarded([this](const httplib::Request &req, httplib::Response &res) {
                  std::int64_t took = 0;
                  const std::string png = Render(RequestJson(req), took);
                  res.set_header("X-Render-Milliseconds", std::to_string(took));
                  res.set_content(png, "image/png");
              }));
    http.Get("/api/render/rows",
             Guarded([this](const httplib::Request &req, httplib::Response &res) {
                 const std::int32_t from = QueryNumber(req, "from", 0, 0, INT32_MAX);
                 const PreviewRender::Rows rows =
                     renders_.Find(req.get_param_value("ticket"))->RowsFrom(from);
                 res.set_header("X-Rows-From", std::to_string(rows.from));
                 res.set_header("X-Rows-Done", std::to_string(rows.done));
                 res.set_header("X-Rows", std::to_string(rows.height));
                 res.set_header("X-Width", std::to_string(rows.width));
                 res.set_content(std::string(rows.rgba.begin(), rows.rgba.end()),
                                 "application/octet-stream");
             }));
    http.Post("/api/render/stop",
              Guarded([this](const httplib::Request &req, httplib::Response &res) {
                  const std::string ticket = TextField(RequestJson(req), "ticket");
                  renders_.Find(ticket)->Stop();
                  Answer(res, 200, json{{"stopped", ticket}});
              }));
}

namespace {
// What the page shows of the last panel the work opened: its title, controls and picture,
// whether it was accepted, and the tool's status and messages.
json PanelReport(const HostContext &host, std::int32_t status) {
    const PanelState *panel = host.panels().LastOpened();
    if (panel && !panel->scriptError.empty()) throw StudioError(400, panel->scriptError);
    json report = panel ? PanelView(host.scene, *panel)
                        : json{{"title", nullptr}, {"controls", json::array()}};
    report["accepted"] = panel && panel->accepted;
    report["status"] = status;
    report["messages"] = MessagesJson(host);
    return report;
}

// The page's edits, cancelled at the end unless the body says "accept".
std::vector<PanelAction> ScriptOf(const json &body) {
    std::vector<PanelAction> script = ActionsOf(body.value("actions", json::array()));
    if (!body.value("accept", false)) script.push_back({PanelAction::Kind::Cancel, "", ""});
    return script;
}
}  // namespace

// Opens the tool's panel on an instance loaded from its records (or the page's working
// records) and plays the page's edits on it. Accepted, the instance's records come back; with
// "commit" they become the tool's records in the scene, as the host keeps them on OK.
json StudioServer::Panel(const json &body) {
    const std::string place = TextField(body, "tool");
    Scene scene;
    ServerUse use;
    std::string handlerClass;
    {
        const std::lock_guard<std::mutex> lock(sceneMutex_);
        const ToolPlace tool = scene_->Tool(place);
        RequireSameTool(place, body);
        handlerClass = tool.handlerClass;
        use = *tool.use;
        scene = scene_->scene();
    }
    const ServerRow *interfaceRow =
        session_.module().Find(InterfaceClassOf(handlerClass), use.server);
    if (!interfaceRow) throw StudioError(404, use.server + " has no options panel");
    const std::vector<std::string> records =
        body.contains("records") ? RecordsOf(body["records"]) : use.records;
    const std::vector<PanelAction> script = ScriptOf(body);
    const bool commit = body.value("commit", false);
    if (commit && !body.value("accept", false)) {
        throw StudioError(400, "\"commit\" needs \"accept\"");
    }
    const std::vector<std::string> choices = ChoicesOf(body);

    std::optional<std::vector<std::string>> kept;
    json report = moduleThread_->Call(ModuleThread::Length::Brief, [&](HostSession &session) {
        session.Begin(std::move(scene), choices);
        session.host().panels().script = script;
        const HostSession::PanelOutcome outcome = session.OpenPanel(*interfaceRow, records);
        kept = outcome.records;
        return PanelReport(session.host(), outcome.status);
    });
    report["tool"] = place;
    report["server"] = use.server;
    if (kept) {
        report["records"] = RecordsJson(*kept);
        if (commit) {
            const std::lock_guard<std::mutex> lock(sceneMutex_);
            scene_->Tool(place);
            RequireSameTool(place, body);
            scene_->SetRecords(place, *kept);
        }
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
    const std::vector<PanelAction> script = ScriptOf(body);
    std::int32_t frame = firstFrame_;
    if (body.contains("frame")) frame = IntegerField(body, "frame", INT32_MIN, INT32_MAX);
    const std::vector<std::string> choices = ChoicesOf(body);
    Scene scene;
    {
        const std::lock_guard<std::mutex> lock(sceneMutex_);
        scene = scene_->scene();
    }
    json report = moduleThread_->Call(ModuleThread::Length::Brief, [&](HostSession &session) {
        session.Begin(std::move(scene), choices);
        ToolFiles files(session);
        const std::int32_t status = RunCommandAt(session, *row, frame, script);
        files.ToolDone();
        json answer = PanelReport(session.host(), status);
        // What the host saw of a failure, the files it tried named, as the command line says.
        const std::string failure = ToolFailureText(server, status, session.host(), &files);
        if (!failure.empty())
            answer["messages"].push_back({{"kind", "note"}, {"lines", {failure}}});
        return answer;
    });
    report["command"] = server;
    report["server"] = server;
    return report;
}

// Renders a preview on a copy of the scene: as it stands, or with one tool ("tool", "id")
// taking the page's working "records", or left out ("bypass"), for the panel's live preview
// and its before and after.
std::string StudioServer::Render(const json &body, std::int64_t &took) {
    const std::string ticket = TextField(body, "ticket");
    const std::int32_t frame =
        body.contains("frame") ? IntegerField(body, "frame", INT32_MIN, INT32_MAX) : firstFrame_;
    const std::int32_t width = body.contains("width") ? IntegerField(body, "width", 1, 4096) : 320;
    const std::int32_t height =
        body.contains("height") ? IntegerField(body, "height", 1, 4096) : 180;
    const bool bypass = body.value("bypass", false);
    Scene scene;
    {
        const std::lock_guard<std::mutex> lock(sceneMutex_);
        if (!body.contains("tool")) {
            scene = scene_->scene();
        } else {
            const std::string place = TextField(body, "tool");
            scene_->Tool(place);
            RequireSameTool(place, body);
            if (bypass) {
                scene = scene_->Trial(place, nullptr);
            } else if (body.contains("records")) {
                const std::vector<std::string> records = RecordsOf(body["records"]);
                scene = scene_->Trial(place, &records);
            } else {
                scene = scene_->scene();
            }
        }
    }
    scene.settings.width = width;
    scene.settings.height = height;
    const std::shared_ptr<PreviewRender> render =
        renders_.Start(ticket, width, height, !scene.settings.alpha);
    // However the render ends, the page has no more use for its rows.
    struct Release {
        PreviewRender &render;
        ~Release() { render.Release(); }
    } release{*render};
    const auto start = std::chrono::steady_clock::now();
    std::string png = moduleThread_->Call(ModuleThread::Length::Long, [&](HostSession &session) {
        return RenderPreview(*moduleThread_, session, meshes_, std::move(scene), frame, *render);
    });
    took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
               .count();
    return png;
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
