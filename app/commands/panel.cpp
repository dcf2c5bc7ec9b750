// glimmerhost panel: a server's options panel on an instance loaded from records, played by
// a script, reported as JSON.
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/cli.h"
#include "standin/io/panel_snapshot.h"
#include "standin/module/handler.h"
#include "standin/module/records.h"
#include "standin/panels/panels.h"

using nlohmann::json;

namespace {
struct PanelOptions {
    std::string scene, server, className;
    std::vector<std::string> records;
    ScriptOptions script;
    std::string snapshot;
};

void RunPanel(const GlobalOptions &options, const PanelOptions &opts, const CLI::App &command) {
    if (!opts.snapshot.empty()) RequireOutputImage(opts.snapshot, true);
    HostSession session = OpenSession(options, opts.scene);
    const ServerRow &interfaceRow =
        opts.className.empty() ? RequireRowOfKind(session.module(), opts.server, "Interface")
                               : RequireRow(session.module(), opts.className, opts.server);
    RequireRow(session.module(), HandlerClassOf(interfaceRow.className), opts.server);

    // The panel, played by the script, on an instance loaded from the records.
    session.host().panels().script = ScriptActions(command);
    const HostSession::PanelOutcome outcome =
        session.OpenPanel(interfaceRow, RecordsFromText(opts.records));
    const PanelState *panel = outcome.panel;
    if (panel && !panel->scriptError.empty()) {
        throw UsageError("panel script: " + panel->scriptError);
    }
    if (!opts.snapshot.empty()) {
        if (!panel) throw UsageError("--snapshot: the server opened no panel");
        WritePanelSnapshot(*panel, session.host().scene, opts.snapshot);
    }

    // What the user saw, and on accept the records the instance saves.
    json report = panel ? PanelJson(session.host().scene, *panel)
                        : json{{"title", nullptr}, {"controls", json::array()}};
    report["accepted"] = outcome.records.has_value();
    report["status"] = outcome.status;
    report["messages"] = MessagesJson(session.host());
    if (outcome.records) report["records"] = RecordsJson(*outcome.records);
    std::cout << PrintedJson(report) << "\n";
    RequireToolSuccess(opts.server, outcome.status, session.host());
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
    command->add_option("--record", opts->records, "A stored record for load, in order");
    AddScriptOptions(*command, opts->script);
    command->add_option("--snapshot", opts->snapshot,
                        "Draw the panel as it was left (labels, values, drawings) to a PNG file");
    command->callback([&options, opts, command] { RunPanel(options, *opts, *command); });
}
