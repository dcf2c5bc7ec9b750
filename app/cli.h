// Shared parts of glimmerhost's commands: the global options, the host session they run in,
// and the one way errors leave the program.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin/base/folder_watch.h"
#include "standin/base/user_error.h"
#include "standin/frames/filter_stack.h"
#include "standin/module/module_loader.h"
#include "standin/panels/panel_json.h"
#include "standin/panels/panels.h"
#include "standin/services/host.h"
#include "standin/services/host_session.h"

// A user error: printed as one line, exit status 2.
struct UsageError : UserError {
    using UserError::UserError;
};

// The tool itself reported failure; thrown after its report is printed: exit status 3.
struct ToolFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
constexpr int ToolFailureStatus = 3;

// The files a tool may write while a command runs, watched from before it runs: those named
// like the --choose answers or the scene's file, in their folders, whatever the extension.
// Afterwards, the files it wrote, and what the host can tell where the tool says nothing: a file
// request answered for writing (any but a
// '<' request, which asks for a file to read) after which no file was written.
class ToolFiles {
public:
    explicit ToolFiles(const HostSession &session);
    // The tool has run: the files it wrote are taken now, before the command writes its own.
    void ToolDone() { written_ = watch_.Written(); }

    // {"requests": [{"title", "answer"} ...], "written": [paths]}; a cancelled request's
    // answer is null.
    nlohmann::json Report(const HostContext &host) const;
    // What the host saw of a tool whose file work came to nothing ("the file request
    // answered x.ltr; no file was written"), or "" when the tool wrote a file or was asked
    // for none.
    std::string NothingWritten(const HostContext &host) const;
    // For a tool that writes beside the scene's file and wrote nothing: "no file was written
    // beside the scene's file F", or that the scene names none; "" when a file was written.
    std::string BesideSceneFile(const HostContext &host) const;

private:
    FolderWatch watch_;
    std::vector<std::string> written_;
};

// Throws ToolFailure when the tool ended with a nonzero status or said it failed (an error
// message, or "Could not open file." / "Could not write file."), or when its file work came
// to nothing (ToolFiles::NothingWritten); the failure says what the host saw of the files.
void RequireToolSuccess(const std::string &server, std::int32_t status, const HostContext &host,
                        const ToolFiles *files = nullptr);

// The candidates a typing slip away from word (case aside, or containing it), best first.
std::vector<std::string> CloseNames(const std::string &word,
                                    const std::vector<std::string> &candidates);
// "; did you mean "A" or "B"?" for the close names, or `otherwise` when there are none.
std::string CloseNamesHint(const std::string &word, const std::vector<std::string> &candidates,
                           const std::string &otherwise = "");

// Refuses, before any work starts, an output image that is not named .png (or .tga, unless
// pngOnly), that cannot be written now, or, unless force, that is no regular file in a plain
// folder (NonRegularOutput); the same words for every command.
void RequireOutputImage(const std::string &path, bool force, bool pngOnly = false);
// The --force that lets an output be written where it is no regular file.
inline constexpr char ForceOutputHelp[] =
    "Write the output even where it is no regular file (a FIFO, a device, a file in /dev)";

struct GlobalOptions {
    std::string modulePath;
    int activationVersion = 0;  // 0: offer 3, then 2
    std::vector<std::string> without;
    std::vector<std::string> choose;  // "File Request" answers, in order
};

// The module the options name, loaded: --module, or Glimmerkit.p beside glimmerhost. A file
// named without a folder is the one in the working folder, as people mean it (the system would
// search its library folders for it instead).
LoadedModule OpenModule(const GlobalOptions &options);

// The session a command runs in: loads the module and the scene ("" for the empty scene),
// withdraws the services named and answers file requests with --choose.
HostSession OpenSession(const GlobalOptions &options, const std::string &scenePath);

// The scene's image filters in order, each with its row and records; a UsageError naming the
// place in the scene file for a server that is not an image filter.
std::vector<FilterStep> SceneFilterSteps(const HostSession &session);

// "glimmerhost: warning: ..." on standard error.
void PrintWarning(const std::string &warning);
// The records a tool of the command line takes (HostSession::RecordsWithSettings), its warning
// printed.
std::vector<std::string> ToolRecordsOf(HostSession &session, HandlerClass handlerClass,
                                       const ServerUse &use);

// The image filters that filter and render take on the command line: --server NAME in order,
// each followed by the --record and --set options for it.
struct FilterServerOptions {
    std::vector<std::string> servers, records, settings;
};
void AddFilterServerOptions(CLI::App &command, FilterServerOptions &filters);
// The filters the command line names, each with the records its settings make; else the
// scene's stack.
std::vector<FilterStep> FilterSteps(HostSession &session, const CLI::App &command);

// --snapshot PNG (panel, run): the panel the command left, drawn to a file; nothing when path
// is empty, a UsageError when no panel opened.
void AddSnapshotOption(CLI::App &command, std::string &path);
void WriteSnapshot(const std::string &path, const PanelState *panel, const Scene &scene);

// The row of the server in the class, or one UsageError line naming the place (an option or a
// scene's key): the server is not of that kind, or unknown (with the close names).
const ServerRow &RequireRow(const LoadedModule &module, const std::string &className,
                            const std::string &serverName, const std::string &where = "--server");
// The first row of the server whose class passes the filter, or a UsageError.
const ServerRow &RequireRowOfKind(const LoadedModule &module, const std::string &serverName,
                                  const std::string &classSuffix);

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
