// One host session: the loaded module and the host's services over a scene, with the user's
// settings for them. glimmerhost's commands and the studio open panels, run commands and
// render frames through one, as the host application does; the host's render memory lives as
// long as the session.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "standin/module/handler.h"
#include "standin/module/module_loader.h"
#include "standin/panels/panels.h"
#include "standin/services/host.h"

class HostSession {
public:
    // The host over scene, with the services named withdrawn; throws HostError for a name that
    // is no service. activationVersion 0 offers 3, then 2.
    HostSession(LoadedModule module, Scene scene, std::int32_t activationVersion = 0,
                const std::vector<std::string> &withdrawn = {});
    HostSession(HostSession &&) = default;

    const LoadedModule &module() const { return module_; }
    HostContext &host() { return *host_; }
    const HostContext &host() const { return *host_; }
    std::int32_t activationVersion() const { return activationVersion_; }

    // A new piece of work over scene: the host's clock at 0, no messages, the file requests
    // answered with fileChoices in order, and no panels yet.
    void Begin(Scene scene, std::vector<std::string> fileChoices);

    // Runs work in the middle of other work (between a render's rows): the host's scene, clock,
    // hooks, messages, file answers and panels are kept aside meanwhile and put back after,
    // whether work returns or throws.
    void Aside(const std::function<void()> &work);

    // What an options panel ended with: the interface's status, the panel it opened last (if
    // any), and on accept the records the instance then saves.
    struct PanelOutcome {
        std::int32_t status = 0;
        const PanelState *panel = nullptr;
        std::optional<std::vector<std::string>> records;
    };
    // Opens the server's options panel (interfaceRow, an interface class's row) on an instance
    // of its handler loaded from records, the host's panel script playing the user's part.
    // Throws HostError when the handler cannot be activated or make an instance.
    PanelOutcome OpenPanel(const ServerRow &interfaceRow, const std::vector<std::string> &records);

    // The records a tool takes, and a warning (or "") when it reads the records given only
    // partly: a field it could not read, fewer records than it reads, text it leaves over.
    // The warning names the tool's place and shows the settings it took.
    struct ToolRecords {
        std::vector<std::string> records;
        std::string warning;
    };
    // The records of a scene's tool (a server of handlerClass): its records, with its settings
    // then played on its panel as a user sets them before pressing OK. Throws HostError naming
    // the tool's place for a tool without a panel, or settings the panel refuses (an unknown
    // label, with the panel's labels; a value the control cannot hold).
    ToolRecords RecordsWithSettings(HandlerClass handlerClass, const ServerUse &use);
    // Every tool of the host's scene that has settings takes the records they make. Returns the
    // warnings for records the scene's tools read only partly.
    std::vector<std::string> ApplySettings();

    // Runs the generic command of row to its end over the scene as it stands at frame, motion
    // handlers included; a tool that reads items at another time (the distance slider) sees
    // that frame's motion. Returns the command's status.
    std::int32_t RunCommand(const ServerRow &row, std::int32_t frame);

private:
    // OpenPanel with the script given in place of the host's, nothing shown.
    PanelOutcome PlayPanel(const ServerRow &interfaceRow, const std::vector<std::string> &records,
                           std::vector<PanelAction> script);
    // The warning of ToolRecords for the records use gives.
    std::string PartlyReadWarning(HandlerClass handlerClass, const ServerUse &use);

    std::int32_t OfferedVersion() const { return activationVersion_ ? activationVersion_ : 3; }

    LoadedModule module_;
    std::unique_ptr<HostContext> host_;
    std::int32_t activationVersion_;
};
