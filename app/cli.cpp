#include "app/cli.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iostream>
#include <map>
#include <regex>

#include "standin/base/files.h"
#include "standin/io/image_output.h"
#include "standin/io/panel_snapshot.h"
#include "standin/module/records.h"
#include "standin/scene/motion.h"
#include "standin/services/host.h"

namespace {
// What a class's servers are called in messages.
std::string KindOf(const std::string &className) {
    if (const auto handlerClass = HandlerClassNamed(className)) {
        return HandlerClassNames[static_cast<std::size_t>(*handlerClass)].servers;
    }
    return className == GenericClass ? "generic command" : className + " server";
}

std::string Lower(std::string text) {
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Edits (insert, delete, replace, swap of neighbours) that turn a into b.
std::size_t EditDistance(const std::string &a, const std::string &b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// The row of a server the scene uses, or a UsageError naming its place in the scene file.
const ServerRow &RequireSceneRow(const LoadedModule &module, const Scene &scene,
                                 const std::string &className, const ServerUse &use) {
    return RequireRow(module, className, use.server, scene.path + ": " + use.where + ".server");
}

// Every server use of the scene names a server of its kind.
void CheckSceneServers(const LoadedModule &module, const Scene &scene) {
    const auto check = [&](const std::string &className, const ServerUse &use) {
        RequireSceneRow(module, scene, className, use);
    };
    for (std::int32_t kind : {ItemKindObject, ItemKindLight, ItemKindCamera}) {
        for (const SceneItem &item : scene.Items(kind)) {
            for (const ServerUse &use : item.motionHandlers)
                check(ClassName(HandlerClass::ItemMotion), use);
            if (item.replacement) check(ClassName(HandlerClass::ObjReplacement), *item.replacement);
            for (const SurfaceSettings &surface : item.surfaces) {
                for (const ServerUse &use : surface.shaders)
                    check(ClassName(HandlerClass::Shader), use);
            }
        }
    }
    for (const ServerUse &use : scene.filters) check(ClassName(HandlerClass::ImageFilter), use);
}
}  // namespace

std::vector<FilterStep> SceneFilterSteps(const HostSession &session) {
    const Scene &scene = session.host().scene;
    std::vector<FilterStep> steps;
    for (const ServerUse &use : scene.filters) {
        steps.push_back(
            {&RequireSceneRow(session.module(), scene, ClassName(HandlerClass::ImageFilter), use),
             use.records});
    }
    return steps;
}

std::vector<std::string> CloseNames(const std::string &word,
                                    const std::vector<std::string> &candidates) {
    const std::string wanted = Lower(word);
    const std::size_t allowed = std::max<std::size_t>(1, wanted.size() / 3);
    std::vector<std::pair<std::size_t, std::string>> close;
    for (const std::string &candidate : candidates) {
        const std::string name = Lower(candidate);
        const std::size_t distance = EditDistance(wanted, name);
        if (distance <= allowed) {
            close.emplace_back(distance, candidate);
        } else if (wanted.size() >= 3 && name.find(wanted) != std::string::npos) {
            close.emplace_back(allowed + 1, candidate);
        }
    }
    std::stable_sort(close.begin(), close.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (const auto &each : close) {
        if (std::find(names.begin(), names.end(), each.second) == names.end())
            names.push_back(each.second);
    }
    return names;
}

std::string CloseNamesHint(const std::string &word, const std::vector<std::string> &candidates,
                           const std::string &otherwise) {
    const std::vector<std::string> close = CloseNames(word, candidates);
    if (close.empty()) return otherwise;
    std::string hint = "; did you mean ";
    for (std::size_t i = 0; i < close.size(); ++i) {
        if (i) hint += i + 1 == close.size() ? " or " : ", ";
        hint += "\"" + close[i] + "\"";
    }
    return hint + "?";
}

void RequireOutputImage(const std::string &path, bool force, bool pngOnly) {
    const std::string name = "output \"" + path + "\": ";
    const bool png = LowerExtension(path) == "png";
    if (pngOnly ? !png : !IsWritableImageName(path)) {
        throw UsageError(name + (pngOnly ? "must be named .png" : "must be named .png or .tga"));
    }
    const std::string problem = OutputProblem(path);
    if (!problem.empty()) throw UsageError(name + "cannot be written: " + problem);
    const std::string unusual = force ? "" : NonRegularOutput(path);
    if (!unusual.empty()) throw UsageError(name + unusual + "; --force writes it anyway");
}

namespace {
// A whole number within 32 bits, blanks around it allowed.
std::optional<std::int32_t> FrameNumber(const std::string &text) {
    static const std::regex number(R"(^\s*-?\d{1,10}\s*$)");
    if (!std::regex_match(text, number)) return std::nullopt;
    const long long value = std::stoll(text);
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}
}  // namespace

std::int32_t ParseFrameNumber(const std::string &text, const std::string &option) {
    const std::optional<std::int32_t> frame = FrameNumber(text);
    if (!frame) throw UsageError(option + " \"" + text + "\": expected a whole frame number");
    return *frame;
}

void ParseFrameRange(const std::string &text, std::int32_t &first, std::int32_t &last) {
    // The dash between A and B is the first one after A's digits.
    static const std::regex range(R"(^(\s*-?\d+\s*)(?:-(.*))?$)");
    std::smatch match;
    std::optional<std::int32_t> a, b;
    if (std::regex_match(text, match, range)) {
        a = FrameNumber(match[1].str());
        b = match[2].matched ? FrameNumber(match[2].str()) : a;
    }
    if (!a || !b) {
        throw UsageError("--frames \"" + text + "\": expected A-B or N, whole frame numbers");
    }
    if (*b < *a) throw UsageError("--frames \"" + text + "\": the last frame is before the first");
    first = *a;
    last = *b;
}

namespace {
// A usage line of the command's own words, the rest of --help as CLI11 writes it.
class UsageFormatter : public CLI::Formatter {
public:
    explicit UsageFormatter(std::string arguments) : arguments_(std::move(arguments)) {}
    std::string make_usage(const CLI::App *, std::string name) const override {
        return "Usage: " + name + " " + arguments_ + "\n";
    }

private:
    std::string arguments_;
};
}  // namespace

void SetUsage(CLI::App &command, const std::string &arguments) {
    command.formatter(std::make_shared<UsageFormatter>(arguments));
}

namespace {
// The files a tool of the session may write are named like the answers it may be given or
// like the scene's file (the VistaPro tools write NAME.mot and NAME.scr beside them).
std::vector<std::string> ToolFileNames(const HostSession &session) {
    const HostContext &host = session.host();
    std::vector<std::string> names = host.fileChoices;
    const std::string sceneFile = SceneFileForTools(host.scene);
    if (!sceneFile.empty()) names.push_back(sceneFile);
    return names;
}

// A file name as JSON: as it stands when it is UTF-8, else byte for byte as records print.
nlohmann::json FileNameJson(const std::string &name) {
    try {
        nlohmann::json(name).dump();  // refuses text that is not UTF-8
        return name;
    } catch (const nlohmann::json::exception &) {
        return BytesAsText(name);
    }
}
}  // namespace

ToolFiles::ToolFiles(const HostSession &session) : watch_(ToolFileNames(session)) {}

nlohmann::json ToolFiles::Report(const HostContext &host) const {
    nlohmann::json requests = nlohmann::json::array();
    for (const FileRequestRecord &request : host.fileRequests) {
        requests.push_back({{"title", BytesAsText(request.title)},
                            {"answer", request.answered ? FileNameJson(request.answer)
                                                        : nlohmann::json(nullptr)}});
    }
    nlohmann::json written = nlohmann::json::array();
    for (const std::string &path : written_) written.push_back(FileNameJson(path));
    return {{"requests", requests}, {"written", written}};
}

std::string ToolFiles::NothingWritten(const HostContext &host) const {
    if (!written_.empty()) return "";
    std::string answered;
    for (const FileRequestRecord &request : host.fileRequests) {
        if (request.answered && !request.ForReading()) {
            answered += (answered.empty() ? "" : ", ") + request.answer;
        }
    }
    if (answered.empty()) return "";
    return "the file request answered " + answered + "; no file was written";
}

std::string ToolFiles::BesideSceneFile(const HostContext &host) const {
    if (!written_.empty()) return "";
    const std::string sceneFile = SceneFileForTools(host.scene);
    if (sceneFile.empty()) return "the scene names no \"file\" for the tool to write beside";
    return "no file was written beside the scene's file " + sceneFile;
}

void RequireToolSuccess(const std::string &server, std::int32_t status, const HostContext &host,
                        const ToolFiles *files) {
    for (const FileRequestRecord &request : host.fileRequests) {
        if (!request.refusal.empty()) {
            throw HostError(server +
                            "'s file request was answered as cancelled: " + request.refusal);
        }
    }
    const std::string nothing = files ? files->NothingWritten(host) : "";
    if (status != 0) {
        throw ToolFailure(server + " ended with status " + std::to_string(status) +
                          (nothing.empty() ? "" : "; " + nothing));
    }
    // A file to read that is not there: the tool goes on as it does (with its defaults).
    for (const FileRequestRecord &request : host.fileRequests) {
        if (request.missing) {
            throw ToolFailure(server + ": the file request answered " + request.answer +
                              ", which does not exist");
        }
    }
    for (const HostMessage &m : host.messages) {
        const std::string first = m.lines.empty() ? "" : m.lines.front();
        const bool fileFailure = first.rfind("Could not ", 0) == 0;
        if (m.kind != "error" && !fileFailure) continue;
        // A file the tool could not write, named as far as the host can see it.
        std::string note = nothing;
        if (note.empty() && fileFailure && files) note = files->BesideSceneFile(host);
        throw ToolFailure(server + " reported: " + first + (note.empty() ? "" : " (" + note + ")"));
    }
    if (!nothing.empty()) throw ToolFailure(server + ": " + nothing);
}

LoadedModule OpenModule(const GlobalOptions &options) {
    std::string path = options.modulePath.empty() ? DefaultModulePath() : options.modulePath;
    if (path.find('/') == std::string::npos) path = "./" + path;
    return LoadedModule::Open(path);
}

void PrintWarning(const std::string &warning) {
    std::cerr << "glimmerhost: warning: " << warning << "\n";
}

std::vector<std::string> ToolRecordsOf(HostSession &session, HandlerClass handlerClass,
                                       const ServerUse &use) {
    HostSession::ToolRecords taken = session.RecordsWithSettings(handlerClass, use);
    if (!taken.warning.empty()) PrintWarning(taken.warning);
    return std::move(taken.records);
}

HostSession OpenSession(const GlobalOptions &options, const std::string &scenePath) {
    Scene scene = scenePath.empty() ? Scene() : Scene::Load(scenePath);
    LoadedModule module = OpenModule(options);
    CheckSceneServers(module, scene);
    for (const std::string &service : options.without) {
        const std::vector<std::string> &names = HostContext::ServiceNames();
        if (std::find(names.begin(), names.end(), service) != names.end()) continue;
        std::string known;
        for (const std::string &name : names) known += "\n  " + name;
        throw UsageError("--without: unknown service \"" + service + "\"; services:" + known);
    }
    HostSession session(std::move(module), std::move(scene), options.activationVersion,
                        options.without);
    // The tools given by their panels' labels take the records those settings make.
    for (const std::string &warning : session.ApplySettings()) PrintWarning(warning);
    // A FIFO would hold a tool that opens it, a device feed it without end.
    for (const std::string &answer : options.choose) {
        const std::string problem = NotARegularFile(answer);
        if (!problem.empty()) throw UsageError("--choose " + answer + ": " + problem);
    }
    session.host().fileChoices = options.choose;
    return session;
}

namespace {
// The names of the servers whose class passes the filter.
template <typename Filter>
std::vector<std::string> ServerNames(const LoadedModule &module, Filter filter) {
    std::vector<std::string> names;
    for (const ServerRow &row : module.rows()) {
        if (filter(row.className)) names.push_back(row.serverName);
    }
    return names;
}

std::string WithArticle(const std::string &kind) {
    const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(kind[0])));
    const bool vowel = first == 'a' || first == 'e' || first == 'i' || first == 'o';
    return (vowel ? "an " : "a ") + kind;
}

// Where the servers of a handler class go in a scene file, or what runs a generic command.
std::string WhereItBelongs(const std::string &className) {
    const auto handlerClass = HandlerClassNamed(className);
    if (!handlerClass) return className == GenericClass ? "glimmerhost run runs it" : "";
    switch (*handlerClass) {
        case HandlerClass::Shader: return "it belongs in a surface's \"shaders\"";
        case HandlerClass::ImageFilter: return "it belongs in the scene's \"filters\"";
        case HandlerClass::ItemMotion: return "it belongs in an item's \"motion\"";
        case HandlerClass::ObjReplacement: return "it belongs in an object's \"replacement\"";
    }
    return "";
}

[[noreturn]] void NoSuchServer(const LoadedModule &module, const std::string &where,
                               const std::string &kind, const std::string &serverName,
                               const std::vector<std::string> &ofKind) {
    const std::vector<const ServerRow *> rows = module.FindServer(serverName);
    if (!rows.empty()) {
        // What the server is, and where it would be taken, rather than names of another kind.
        std::string actualClass = rows.front()->className;
        for (const ServerRow *row : rows) {
            if (HandlerClassNamed(row->className) || row->className == GenericClass) {
                actualClass = row->className;
                break;
            }
        }
        // Where it belongs, unless a panel was asked for (every kind can have one).
        const std::string belongs =
            kind.rfind("server with", 0) == 0 ? "" : WhereItBelongs(actualClass);
        throw UsageError(where + ": \"" + serverName + "\" is " + WithArticle(KindOf(actualClass)) +
                         ", not " + WithArticle(kind) + (belongs.empty() ? "" : ": " + belongs));
    }
    throw UsageError(
        where + ": unknown " + kind + " \"" + serverName + "\"" +
        CloseNamesHint(serverName, ofKind, " (glimmerhost servers lists the module's servers)"));
}
}  // namespace

const ServerRow &RequireRow(const LoadedModule &module, const std::string &className,
                            const std::string &serverName, const std::string &where) {
    const ServerRow *row = module.Find(className, serverName);
    if (row) return *row;
    NoSuchServer(module, where, KindOf(className), serverName,
                 ServerNames(module, [&](const std::string &c) { return c == className; }));
}

const ServerRow &RequireRowOfKind(const LoadedModule &module, const std::string &serverName,
                                  const std::string &classSuffix) {
    const auto ofKind = [&](const std::string &c) {
        return c.size() >= classSuffix.size() &&
               c.compare(c.size() - classSuffix.size(), classSuffix.size(), classSuffix) == 0;
    };
    for (const ServerRow *row : module.FindServer(serverName)) {
        if (ofKind(row->className)) return *row;
    }
    NoSuchServer(module, "--server", "server with a settings panel", serverName,
                 ServerNames(module, ofKind));
}

void AddFilterServerOptions(CLI::App &command, FilterServerOptions &filters) {
    command
        .add_option("--server", filters.servers,
                    "An image filter server, in order (default: the scene's \"filters\")")
        ->allow_extra_args(false);
    command
        .add_option("--record", filters.records,
                    "A stored record for the load of the --server before it, in order")
        ->allow_extra_args(false);
    command
        .add_option("--set", filters.settings,
                    "Set the --server before it as its panel would: 'LABEL=VALUE' (over its "
                    "records)")
        ->allow_extra_args(false);
}

namespace {
// The --server options in order, each with the --record and --set options that follow it.
std::vector<ServerUse> FilterUsesOf(const CLI::App &command) {
    std::vector<ServerUse> servers;
    std::map<const CLI::Option *, std::size_t> taken;
    for (const CLI::Option *option : command.parse_order()) {
        const std::size_t index = taken[option]++;
        if (option->check_lname("server")) {
            const std::string &server = option->results().at(index);
            servers.push_back({server, {}, {}, "--server " + server});
        } else if (option->check_lname("record") || option->check_lname("set")) {
            const bool record = option->check_lname("record");
            if (servers.empty()) {
                throw UsageError(std::string(record ? "--record" : "--set") +
                                 " must follow the --server it is for");
            }
            const std::vector<std::string> text{option->results().at(index)};
            if (record) {
                servers.back().records.push_back(RecordsFromText(text).front());
            } else {
                servers.back().settings.push_back(SettingsFromText(text).front());
            }
        }
    }
    return servers;
}
}  // namespace

std::vector<FilterStep> FilterSteps(HostSession &session, const CLI::App &command) {
    std::vector<FilterStep> steps;
    for (const ServerUse &use : FilterUsesOf(command)) {
        steps.push_back(
            {&RequireRow(session.module(), ClassName(HandlerClass::ImageFilter), use.server),
             ToolRecordsOf(session, HandlerClass::ImageFilter, use)});
    }
    if (steps.empty()) steps = SceneFilterSteps(session);
    return steps;
}

void AddSnapshotOption(CLI::App &command, std::string &path) {
    command.add_option("--snapshot", path,
                       "Draw the panel as it was left (labels, values, drawings) to a PNG file");
}

void WriteSnapshot(const std::string &path, const PanelState *panel, const Scene &scene) {
    if (path.empty()) return;
    if (!panel) throw UsageError("--snapshot: the server opened no panel");
    WritePanelSnapshot(*panel, scene, path);
}

void AddScriptOptions(CLI::App &command, ScriptOptions &script) {
    command.add_option("--set", script.sets,
                       "Set a control as the user would: 'LABEL=VALUE' "
                       "(LABEL[N] for the N-th control of that label)");
    command.add_option("--press", script.presses, "Press a button (or click an area) by its label");
    command.add_flag("--cancel", script.cancel, "Cancel the panel (otherwise it is accepted)");
}

std::vector<PanelAction> ScriptActions(const CLI::App &command) {
    std::vector<PanelAction> actions;
    std::map<const CLI::Option *, std::size_t> taken;
    // parse_order() names each occurrence in command-line order; results() keeps the values.
    for (const CLI::Option *option : command.parse_order()) {
        const std::size_t index = taken[option]++;
        PanelAction action;
        if (option->check_lname("set")) {
            const std::string &text = option->results().at(index);
            if (!ParseSetAction(text, action)) {
                throw UsageError("--set \"" + text + "\": expected 'LABEL=VALUE'");
            }
        } else if (option->check_lname("press")) {
            action.kind = PanelAction::Kind::Press;
            action.label = option->results().at(index);
        } else if (option->check_lname("cancel")) {
            action.kind = PanelAction::Kind::Cancel;
        } else {
            continue;
        }
        actions.push_back(action);
    }
    return actions;
}

std::vector<std::pair<std::string, std::string>> SettingsFromText(
    const std::vector<std::string> &texts) {
    std::vector<std::pair<std::string, std::string>> settings;
    for (const std::string &text : texts) {
        PanelAction action;
        if (!ParseSetAction(text, action)) {
            throw UsageError("--set \"" + text + "\": expected 'LABEL=VALUE'");
        }
        settings.emplace_back(action.label, action.value);
    }
    return settings;
}

std::vector<std::string> RecordsFromText(const std::vector<std::string> &texts) {
    std::vector<std::string> records;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::string bytes, problem;
        if (!BytesFromText(texts[i], bytes, problem)) {
            throw UsageError("--record " + std::to_string(i + 1) + ": " + problem);
        }
        records.push_back(std::move(bytes));
    }
    return records;
}

std::string PrintedJson(const nlohmann::json &value, int indent) {
    return value.dump(indent, ' ', true);
}
