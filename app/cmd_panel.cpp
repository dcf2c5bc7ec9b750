// glimmerhost panel: a server's options panel on an instance loaded from records, played by
// a script, reported as JSON.
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/cli.h"
#include "standin/handler.h"
#include "standin/panel_snapshot.h"
#include "standin/panels.h"
#include "standin/records.h"

using nlohmann::json;

namespace {
// Filled by CLI11 during parsing and read by RunPanel in the command's callback. An empty
// className or snapshot means the option was not given.
struct PanelOptions {
    std::string scene, server, className;
    std::vector<std::string> records;
    ScriptOptions script;
    std::string snapshot;
};

// Without an opened panel the title is null, the controls are an empty list and accepted is false,
// so these keys are present in every report. The records key appears only after an accepted panel,
// because only then is the instance saved; the instance must still be alive here.
json PanelReport(const Session &session, std::int32_t status, const Handler &handler,
                 Instance instance) {
    json report;
    const PanelState *panel = session.host->panels().LastOpened();
    report["title"] = panel ? json(BytesAsText(panel->title)) : json(nullptr);
    report["controls"] = panel ? ControlsJson(session.host->scene, *panel) : json::array();
    const bool accepted = panel && panel->accepted;
    report["accepted"] = accepted;
    report["status"] = status;
    report["messages"] = MessagesJson(*session.host);
    if (accepted) report["records"] = RecordsJson(handler.Save(instance));
    return report;
}

void RunPanel(const GlobalOptions &options, const PanelOptions &opts, const CLI::App &command) {
    // Checked before the module is loaded, so a bad path costs no work. Passing true for force
    // leaves out the test for a regular file.
    if (!opts.snapshot.empty()) RequireOutputImage(opts.snapshot, true);
    Session session = OpenSession(options, opts.scene);
    const ServerRow &interfaceRow = opts.className.empty()
                                        ? RequireRowOfKind(session.module, opts.server, "Interface")
                                        : RequireRow(session.module, opts.className, opts.server);
    const std::string handlerClass = HandlerClassOf(interfaceRow.className);
    // The handler is looked up under the same server name as the interface, with the class derived
    // from the interface's class, so the panel works on an instance of its own handler.
    const ServerRow &handlerRow = RequireRow(session.module, handlerClass, opts.server);
    const Handler handler(session.module, handlerRow, options.activationVersion);
    Instance instance = handler.Create();
    if (!instance) throw HostError("the handler could not create an instance");
    // Made only after the null test. It is declared after handler and session, so it is destroyed
    // before them on every way out, including a throw.
    OwnedInstance owned(handler, instance);
    handler.Load(instance, RecordsFromText(opts.records));

    // The script has to be in place before activate, as the panels open and play it during that
    // call.
    session.host->panels().script = ScriptActions(command);
    // An activation version of 0 means that none was asked for, and 3 is used. The handler above
    // is given the option's value unchanged.
    const std::int32_t version = options.activationVersion ? options.activationVersion : 3;
    const std::int32_t status =
        interfaceRow.activate(version, HostContext::Global, instance, nullptr);
    const PanelState *panel = session.host->panels().LastOpened();
    // A script that failed ends the command before the snapshot is written or the report printed,
    // so neither shows a half-played panel.
    if (panel && !panel->scriptError.empty())
        throw UsageError("panel script: " + panel->scriptError);
    if (!opts.snapshot.empty()) {
        if (!panel) throw UsageError("--snapshot: the server opened no panel");
        WritePanelSnapshot(*panel, session.host->scene, opts.snapshot);
    }
    std::cout << PrintedJson(PanelReport(session, status, handler, instance)) << "\n";
    // Comes after the report is printed, so the JSON, with its status and messages, is on standard
    // output even when this call throws.
    RequireToolSuccess(opts.server, status, *session.host);
}
}  // namespace

void AddPanelCommand(CLI::App &app, const GlobalOptions &options) {
    // Shared with the callback, which runs after this function has returned; CLI11 writes the
    // parsed values into the same object. The global options are held by reference and must
    // outlive the parsing.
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
