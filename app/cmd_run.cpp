// glimmerhost run: a generic command (distance measurers, VistaPro scripts, About box) run to
// its end, its file requests answered by --choose and its panels played by a script.
#include <iostream>

#include "app/cli.h"

using nlohmann::json;

namespace {
// Filled by CLI11 and read in the callback; an empty scene is passed on to OpenSession as it is.
struct RunOptions {
    std::string scene, server;
    ScriptOptions script;
};

void RunGeneric(const GlobalOptions &options, const RunOptions &opts, const CLI::App &command) {
    Session session = OpenSession(options, opts.scene);
    // Find gives null for an unknown name, and the row is used below without another test.
    const ServerRow *row = session.module.Find("LayoutGeneric", opts.server);
    if (!row) {
        throw UsageError("no LayoutGeneric server \"" + opts.server +
                         "\" (glimmerhost servers lists the module's servers)");
    }
    PanelHost &panels = session.host->panels();
    // Set before activate, since the panels are opened and played during that call. A generic
    // command may open several, and all are looked at afterwards.
    panels.script = ScriptActions(command);

    const std::int32_t version = options.activationVersion ? options.activationVersion : 3;
    const std::int32_t status = row->activate(version, HostContext::Global, nullptr, nullptr);

    // The panels the user saw, in the order they opened.
    json report;
    report["status"] = status;
    report["messages"] = MessagesJson(*session.host);
    report["panels"] = json::array();
    for (const auto &panel : panels.panels) {
        // Panels that were never opened are left out of the report, and their script errors are
        // not looked at.
        if (!panel->opened) continue;
        // Nothing has been printed yet, so a failed script gives an error and no partial JSON.
        if (!panel->scriptError.empty()) throw UsageError("panel script: " + panel->scriptError);
        report["panels"].push_back(
            {{"title", panel->title}, {"controls", ControlsJson(session.host->scene, *panel)}});
    }
    // A script that met no panel would otherwise be dropped silently. Without a script, a command
    // that opens no panel is fine and reports an empty list.
    if (!panels.script.empty() && report["panels"].empty()) {
        throw UsageError(opts.server + " opened no panel to play the script on");
    }
    std::cout << report.dump(2) << "\n";
}
}  // namespace

void AddRunCommand(CLI::App &app, const GlobalOptions &options) {
    // The callback keeps its own share, so the values are still there when CLI11 calls it after
    // parsing.
    auto opts = std::make_shared<RunOptions>();
    CLI::App *command = app.add_subcommand(
        "run", "Run a generic command; file requests take --choose answers in order");
    command->add_option("scene", opts->scene, "Scene file (JSON); default: the empty scene");
    command->add_option("--server", opts->server, "LayoutGeneric server name")->required();
    AddScriptOptions(*command, opts->script);
    command->callback([&options, opts, command] { RunGeneric(options, *opts, *command); });
}
