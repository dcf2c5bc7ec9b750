// glimmerhost panel: a server's options panel on an instance loaded from records, played by
// a script, reported as JSON.
#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/cli.h"
#include "standin/module/handler.h"
#include "standin/module/records.h"
#include "standin/panels/panels.h"
#include "standin/session/tools.h"

using nlohmann::json;

namespace {
struct PanelOptions {
    std::string scene, server, className, object, surface;
    std::vector<std::string> records;
    ScriptOptions script;
    std::string snapshot;
    bool force = false;
};

// The row of the server's panel in the interface class --class names, or a UsageError naming
// the classes its panels are in.
const ServerRow &RequireInterfaceRow(const LoadedModule &module, const std::string &className,
                                     const std::string &server) {
    const ServerRow *row = module.Find(className, server);
    if (row && !HandlerClassOf(className).empty()) return *row;
    // An unknown server is named as such, with the close names.
    const ServerRow &first = RequireRowOfKind(module, server, "Interface");
    std::string classes;
    for (const ServerRow *each : module.FindServer(server)) {
        if (HandlerClassOf(each->className).empty()) continue;
        classes += (classes.empty() ? "" : ", ") + each->className;
    }
    throw UsageError("--class \"" + className + "\": " + server + "'s panel is in " +
                     (classes.empty() ? first.className : classes));
}

void RunPanel(const GlobalOptions &options, const PanelOptions &opts, const CLI::App &command) {
    if (!opts.snapshot.empty()) RequireOutputImage(opts.snapshot, opts.force, true);
    HostSession session = OpenSession(options, opts.scene);
    const ServerRow &interfaceRow =
        opts.className.empty() ? RequireRowOfKind(session.module(), opts.server, "Interface")
                               : RequireInterfaceRow(session.module(), opts.className, opts.server);
    RequireRow(session.module(), HandlerClassOf(interfaceRow.className), opts.server);
    const auto handlerClass = HandlerClassNamed(HandlerClassOf(interfaceRow.className));
    if (!handlerClass) throw UsageError("--server: " + opts.server + " has no handler");
    ServerUse use{opts.server, RecordsFromText(opts.records), {}, "--server " + opts.server};
    // The scene's own tool, when it has it: the panel starts from that tool's records.
    std::vector<SceneTool> tools = SceneToolsOf(session.host().scene, opts.server);
    tools.erase(std::remove_if(tools.begin(), tools.end(),
                               [&](const SceneTool &t) { return t.handlerClass != *handlerClass; }),
                tools.end());
    const bool placed = !opts.object.empty() || !opts.surface.empty();
    const SceneTool *tool =
        use.records.empty() ? PickSceneTool(tools, opts.server, opts.object, opts.surface, placed)
                            : nullptr;
    if (tool) use.records = tool->use->records;

    // The panel, played by the script, on an instance loaded from the records.
    session.host().panels().script = ScriptActions(command);
    ToolFiles files(session);
    const HostSession::PanelOutcome outcome =
        session.OpenPanel(interfaceRow, ToolRecordsOf(session, *handlerClass, use));
    files.ToolDone();
    const PanelState *panel = outcome.panel;
    if (panel && !panel->scriptError.empty()) {
        throw UsageError("panel script: " + panel->scriptError);
    }
    PrintPercentHints(panel, session.host().panels().script);
    WriteSnapshot(opts.snapshot, panel, session.host().scene);

    // What the user saw, and on accept the records the instance saves.
    json report = panel ? PanelJson(session.host().scene, *panel)
                        : json{{"title", nullptr}, {"controls", json::array()}};
    report["accepted"] = outcome.records.has_value();
    report["status"] = outcome.status;
    report["messages"] = MessagesJson(session.host());
    report["files"] = files.Report(session.host());
    if (outcome.records) report["records"] = RecordsJson(*outcome.records);
    std::cout << PrintedJson(report) << "\n";
    RequireToolSuccess(opts.server, outcome.status, session.host(), &files);
}
}  // namespace

void AddPanelCommand(CLI::App &app, const GlobalOptions &options) {
    auto opts = std::make_shared<PanelOptions>();
    CLI::App *command = app.add_subcommand(
        "panel", "Open a server's options panel on an instance loaded from records");
    command->add_option("scene", opts->scene, "Scene file (JSON); default: the empty scene");
    command->add_option("--server", opts->server, "Server name")->required();
    command->add_option("--class", opts->className,
                        "Interface class (default: the server's first interface)");
    command->add_option("--record", opts->records,
                        "A stored record for load, in order (default: the records of the "
                        "scene's own tool of that server)");
    command->add_option("--object", opts->object,
                        "The item whose tool it is, when the scene has the server on several");
    command->add_option("--surface", opts->surface,
                        "The surface of the --object whose shader it is");
    AddScriptOptions(*command, opts->script);
    AddSnapshotOption(*command, opts->snapshot);
    command->add_flag("--force", opts->force, ForceOutputHelp);
    command->callback([&options, opts, command] { RunPanel(options, *opts, *command); });
}
