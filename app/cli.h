// The command-line option groups glimmerhost's commands share, and how they print what the
// session tells them. The work itself is the session's (standin/session).
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin/base/user_error.h"
#include "standin/frames/filter_stack.h"
#include "standin/panels/panel_json.h"
#include "standin/panels/panels.h"
#include "standin/session/servers.h"
#include "standin/session/session.h"
#include "standin/session/tool_files.h"
#include "standin/session/tools.h"

// The command line's session options are the session's own.
using GlobalOptions = SessionOptions;

// "glimmerhost: warning: ..." on standard error, for each line of the warning or note.
void PrintWarning(const std::string &warning);
void PrintNotes(const Notes &notes);

// Refuses, before any work starts, an output image that is not named .png (or .tga, unless
// pngOnly), that cannot be written now, or, unless force, that is no regular file in a plain
// folder (NonRegularOutput); the same words for every command.
void RequireOutputImage(const std::string &path, bool force, bool pngOnly = false);
// The --force that lets an output be written where it is no regular file.
inline constexpr char ForceOutputHelp[] =
    "Write the output even where it is no regular file (a FIFO, a device, a file in /dev)";

// OpenSession with its notes printed as warnings.
HostSession OpenSession(const GlobalOptions &options, const std::string &scenePath);
// ToolRecordsOf with its warning printed.
std::vector<std::string> ToolRecordsOf(HostSession &session, HandlerClass handlerClass,
                                       const ServerUse &use);

// The image filters that filter and render take on the command line: --server NAME in order,
// each followed by the --record and --set options for it.
// With sceneTools (render), --server also names a tool of the scene that is no image filter, to
// tune it in place, placed by --object and --surface when the scene has several.
struct FilterServerOptions {
    std::vector<std::string> servers, records, settings, places;
};
void AddFilterServerOptions(CLI::App &command, FilterServerOptions &filters,
                            bool sceneTools = false);
// The --server options in order, each with the --record, --set, --object and --surface options
// that follow it.
std::vector<ToolChange> ToolChangesOf(const CLI::App &command);
// The scene's filter stack with the command line's filters tuned in place or added after it
// (FilterStack), and with --object, the scene's other tools tuned (TuneSceneTools); the notes
// printed.
std::vector<FilterStep> FilterSteps(HostSession &session, const CLI::App &command);

// --snapshot PNG (panel, run): the panel the command left, drawn to a file; nothing when path
// is empty, a UsageError when no panel opened.
void AddSnapshotOption(CLI::App &command, std::string &path);
void WriteSnapshot(const std::string &path, const PanelState *panel, const Scene &scene);

// A frame number as --frame takes it: a whole number within 32 bits; a UsageError otherwise.
std::int32_t ParseFrameNumber(const std::string &text, const std::string &option);
// "A-B" or "N" as --frames takes them, each frame as --frame takes it, A not above B.
void ParseFrameRange(const std::string &text, std::int32_t &first, std::int32_t &last);

// Replaces the command's usage line in --help ("[SCENE] IN OUT [OPTIONS]").
void SetUsage(CLI::App &command, const std::string &arguments);

// Panel script options shared by panel and run: --set, --press, --cancel, in command-line
// order.
struct ScriptOptions {
    std::vector<std::string> sets, presses;
    bool cancel = false;
};
void AddScriptOptions(CLI::App &command, ScriptOptions &script);
// The actions in the order the user gave them.
std::vector<PanelAction> ScriptActions(const CLI::App &command);
// Warns of each --set that gives a fraction to a control of the panel in percent (PercentHint).
void PrintPercentHints(const PanelState *panel, const std::vector<PanelAction> &script);

// The --set texts ('LABEL=VALUE') as a tool's settings, or a UsageError naming the text.
std::vector<std::pair<std::string, std::string>> SettingsFromText(
    const std::vector<std::string> &texts);

// The --record texts as record bytes (each character U+0001 to U+00FF one byte), or a
// UsageError naming the record.
std::vector<std::string> RecordsFromText(const std::vector<std::string> &texts);
// JSON as glimmerhost prints it: characters beyond ASCII escaped (\u00ff), so that any bytes
// the module handed over print losslessly.
std::string PrintedJson(const nlohmann::json &value, int indent = 2);

// Each command adds itself to the program.
void AddServersCommand(CLI::App &app, const GlobalOptions &options);
void AddShadeCommand(CLI::App &app, const GlobalOptions &options);
void AddPanelCommand(CLI::App &app, const GlobalOptions &options);
void AddRunCommand(CLI::App &app, const GlobalOptions &options);
void AddMotionCommand(CLI::App &app, const GlobalOptions &options);
void AddFilterCommand(CLI::App &app, const GlobalOptions &options);
void AddRenderCommand(CLI::App &app, const GlobalOptions &options);
void AddStudioCommand(CLI::App &app, const GlobalOptions &options);
void AddFarmCommand(CLI::App &app, const GlobalOptions &options);
