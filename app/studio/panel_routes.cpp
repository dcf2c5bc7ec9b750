// The page's panels and commands: a tool's panel opened on its records with the page's edits
// played, kept on OK; a generic command run over the scene at the page's frame.
#include "app/studio/http_json.h"
#include "app/studio/panel_view.h"
#include "app/studio/server.h"
#include "standin/module/handler.h"
#include "standin/module/records.h"
#include "standin/panels/panel_json.h"
#include "standin/session/tool_files.h"
#include "standin/session/tools.h"

using nlohmann::json;

namespace {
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

// What the page shows of the last panel the work opened: its title, controls and picture,
// whether it was accepted, and the tool's status and messages.
json PanelReport(const HostContext &host, std::int32_t status, bool view = true) {
    const PanelState *panel = host.panels().LastOpened();
    if (panel && !panel->scriptError.empty()) throw StudioError(400, panel->scriptError);
    json report = panel && view ? PanelView(host.scene, *panel)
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

// What OK on the panel changed, by name: the accepted panel against one opened (and cancelled)
// on the tool's records in the scene. Names the file's settings give a control are kept.
std::vector<NamedSetting> TunedSettings(HostSession &session, const ServerRow &interfaceRow,
                                        const StudioTool &tool, PanelState &accepted) {
    session.host().panels().script = {{PanelAction::Kind::Cancel, "", ""}};
    const PanelState *before = session.OpenPanel(interfaceRow, tool.use.records).panel;
    if (!before) return {};
    std::vector<std::string> written;
    for (const auto &[label, value] : tool.written.settings) written.push_back(label);
    return ChangedSettings(session.host().scene, *before, accepted, written);
}
}  // namespace

// Opens the tool's panel on an instance loaded from its records (or the page's working
// records) and plays the page's edits on it. Accepted, the instance's records come back; with
// "commit" the tool takes them in the scene, as the host keeps them on OK, and the scene file
// says what changed by the panel's labels where it can.
json StudioServer::Panel(const json &body, bool view) {
    const std::string place = TextField(body, "tool");
    Scene scene;
    StudioTool tool;
    {
        const std::lock_guard<std::mutex> lock(sceneMutex_);
        tool = scene_->Tool(place);
        RequireSameTool(place, body);
        scene = scene_->scene();
    }
    const ServerRow *interfaceRow =
        session_.module().Find(InterfaceClassOf(ClassName(tool.handlerClass)), tool.use.server);
    if (!interfaceRow) throw StudioError(404, tool.use.server + " has no options panel");
    const std::vector<std::string> records =
        body.contains("records") ? RecordsOf(body["records"]) : tool.use.records;
    const std::vector<PanelAction> script = ScriptOf(body);
    const bool commit = body.value("commit", false);
    if (commit && !body.value("accept", false)) {
        throw StudioError(400, "\"commit\" needs \"accept\"");
    }
    const std::vector<std::string> choices = ChoicesOf(body);

    std::optional<std::vector<std::string>> kept;
    std::vector<NamedSetting> changed;
    json report = moduleThread_->Call(ModuleThread::Length::Brief, [&](HostSession &session) {
        session.Begin(std::move(scene), choices);
        session.host().panels().script = script;
        const HostSession::PanelOutcome outcome = session.OpenPanel(*interfaceRow, records);
        kept = outcome.records;
        json shown = PanelReport(session.host(), outcome.status, view);
        PanelState *accepted = session.host().panels().LastOpened();
        if (commit && kept && accepted) {
            changed = TunedSettings(session, *interfaceRow, tool, *accepted);
        }
        return shown;
    });
    report["tool"] = place;
    report["server"] = tool.use.server;
    if (kept) {
        report["records"] = RecordsJson(*kept);
        if (commit) {
            const std::lock_guard<std::mutex> lock(sceneMutex_);
            scene_->Tool(place);
            RequireSameTool(place, body);
            scene_->Tune(place, *kept, changed);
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
