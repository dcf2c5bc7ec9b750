// Shared parts of glimmerhost's commands: the global options, the loaded module and the
// stand-in host they run against, and the one way errors leave the program.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "standin/host.h"
#include "standin/module_loader.h"
#include "standin/panels.h"

// A user error: printed as one line, exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct GlobalOptions {
    std::string modulePath;
    int activationVersion = 0;  // 0: offer 3, then 2
    std::vector<std::string> without;
    std::vector<std::string> choose;  // "File Request" answers, in order
};

// What a command runs against: the module and a host over the scene.
struct Session {
    LoadedModule module;
    std::unique_ptr<HostContext> host;
};

// Loads the module and the scene ("" for the empty scene) and withdraws the services named.
Session OpenSession(const GlobalOptions &options, const std::string &scenePath);

// The row of the server in the class, or a UsageError that lists the servers.
const ServerRow &RequireRow(const LoadedModule &module, const std::string &className,
                            const std::string &serverName);
// The first row of the server whose class passes the filter, or a UsageError.
const ServerRow &RequireRowOfKind(const LoadedModule &module, const std::string &serverName,
                                  const std::string &classSuffix);

// Panel script options shared by panel and run: --set, --press, --cancel, in command-line
// order.
struct ScriptOptions {
    std::vector<std::string> sets, presses;
    bool cancel = false;
};
void AddScriptOptions(CLI::App &command, ScriptOptions &script);
// The actions in the order the user gave them.
std::vector<PanelAction> ScriptActions(const CLI::App &command);

// A control's value as the user sees it (an item list by the item's name).
nlohmann::json ControlValueJson(const Scene &scene, const ControlState &control);
// The panel's controls: type, label, x, y and value each.
nlohmann::json ControlsJson(const Scene &scene, const PanelState &panel);
// What "Info Messages" showed: kind and lines each.
nlohmann::json MessagesJson(const HostContext &host);

// Each command adds itself to the program.
void AddServersCommand(CLI::App &app, const GlobalOptions &options);
void AddShadeCommand(CLI::App &app, const GlobalOptions &options);
void AddPanelCommand(CLI::App &app, const GlobalOptions &options);
void AddRunCommand(CLI::App &app, const GlobalOptions &options);
void AddMotionCommand(CLI::App &app, const GlobalOptions &options);
void AddFilterCommand(CLI::App &app, const GlobalOptions &options);
void AddRenderCommand(CLI::App &app, const GlobalOptions &options);
