// glimmerhost run: a generic command (distance measurers, VistaPro scripts, About box) run to
// its end, its file requests answered by --choose and its panels played by a script.
#include <iostream>

#include "app/cli.h"
#include "standin/module/records.h"
#include "standin/session/tools.h"

using nlohmann::json;

namespace {
struct RunOptions {
    std::string scene, server, frame, snapshot;
    ScriptOptions script;
    bool force = false;
};

void RunGeneric(const GlobalOptions &options, const RunOptions &opts, const CLI::App &command) {
    if (!opts.snapshot.empty()) RequireOutputImage(opts.snapshot, opts.force, true);
    HostSession session = OpenSession(options, opts.scene);
    const ServerRow &row = RequireRow(session.module(), GenericClass, opts.server);
    // The scene as it stands at the frame, motion handlers included, as render and motion
    // see it.
    const std::int32_t frame = opts.frame.empty() ? session.host().scene.settings.firstFrame
                                                  : ParseFrameNumber(opts.frame, "--frame");
    const std::string outside = FrameOutsideScene(session.host().scene, frame);
    if (!outside.empty()) PrintWarning(outside);
    std::vector<PanelAction> script = ScriptActions(command);
    const std::vector<PanelAction> userScript = script;
    ToolFiles files(session);
    const std::int32_t status = RunCommandAt(session, row, frame, std::move(script));
    files.ToolDone();
    const PanelHost &panels = session.host().panels();

    // The panels the user saw, in the order they opened.
    json report;
    report["status"] = status;
    report["messages"] = MessagesJson(session.host());
    report["files"] = files.Report(session.host());
    report["panels"] = json::array();
    for (const auto &panel : panels.panels) {
        if (!panel->opened) continue;
        if (!panel->scriptError.empty()) throw UsageError("panel script: " + panel->scriptError);
        report["panels"].push_back(PanelJson(session.host().scene, *panel));
    }
    PrintPercentHints(panels.LastOpened(), userScript);
    if (!userScript.empty() && report["panels"].empty()) {
        throw UsageError(opts.server + " opened no panel to play the script on");
    }
    WriteSnapshot(opts.snapshot, panels.LastOpened(), session.host().scene);
    std::cout << PrintedJson(report) << "\n";
    RequireToolSuccess(opts.server, status, session.host(), &files);
}
}  // namespace

void AddRunCommand(CLI::App &app, const GlobalOptions &options) {
    auto opts = std::make_shared<RunOptions>();
    CLI::App *command = app.add_subcommand(
        "run", "Run a generic command; file requests take --choose answers in order");
    command->add_option("scene", opts->scene, "Scene file (JSON); default: the empty scene");
    command->add_option("--server", opts->server, "LayoutGeneric server name")->required();
    command->add_option("--frame", opts->frame,
                        "Evaluate the scene at this frame, and start a command's Frame control "
                        "there (default: the scene's first)");
    AddScriptOptions(*command, opts->script);
    AddSnapshotOption(*command, opts->snapshot);
    command->add_flag("--force", opts->force, ForceOutputHelp);
    command->callback([&options, opts, command] { RunGeneric(options, *opts, *command); });
}
