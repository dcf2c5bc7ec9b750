// The activation protocol shared by every server: handler records filled by version, the
// service checks of interfaces and generic commands, and their exact error messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/module.h"
#include "host/panels.h"
#include "module/global.h"

enum class AcceptedVersions {
    TwoAndLater,  // useItems and changeID from version 3
    TwoOnly,      // any other version answers StatusBadVersion; no useItems or changeID
};

// Fills the host's handler record from `filled` as the activation version allows: below 2
// nothing, then every slot but useItems/changeID, which need version 3 (the host's record
// of an older version ends before them).
template <typename Record>
std::int32_t ActivateHandler(std::int32_t version, HostGlobalFunc global, void *local,
                             const Record &filled,
                             AcceptedVersions accepted = AcceptedVersions::TwoAndLater) {
    const bool served = accepted == AcceptedVersions::TwoOnly ? version == 2 : version >= 2;
    if (!served || !local) return StatusBadVersion;
    const bool withItems = accepted == AcceptedVersions::TwoAndLater && version >= 3;
    const std::size_t size = withItems ? sizeof(Record) : offsetof(Record, useItems);
    std::memcpy(local, &filled, size);
    StoreModuleGlobal(global);
    return StatusOk;
}

// How the second line of the missing-panels message is written.
enum class PanelsHint { Indented, Plain };

// Shows "Unable to activate global LWPanelServices" with its second line.
void ReportMissingPanels(const MessageFuncs *messages, PanelsHint hint = PanelsHint::Indented);

// Shows "Unable to activate panel DRAWFUNCS!".
void ReportMissingDrawFuncs(const MessageFuncs *messages);

// Shows "Unable to activate file requestor".
void ReportMissingFileRequest(const MessageFuncs *messages);

// The services every panel needs, looked up through the function passed to the activation.
struct PanelHosts {
    const MessageFuncs *messages = nullptr;
    PanelServices *panels = nullptr;
};

// Steps 2 and 3 of an interface: "Info Messages" (missing: status 2, silent), then
// "LWPanelServices" (missing: the message, status 2). StatusOk with both filled in.
std::int32_t RequirePanelHosts(HostGlobalFunc global, PanelHosts &hosts,
                               PanelsHint hint = PanelsHint::Indented);

// As RequirePanelHosts, and the drawing functions too (missing: their message, status 2).
std::int32_t RequirePanelHostsWithDrawing(HostGlobalFunc global, PanelHosts &hosts);

// Builds a panel, opens it modally with `flags`, reads it back only when the user accepts and
// always destroys it. build(panel) adds the controls; readBack(panel) takes their values.
// Returns whether the user accepted; a panel the host cannot make is never opened.
template <typename Build, typename ReadBack>
bool RunModalPanel(const PanelServices *panels, const char *title, std::int32_t flags, Build build,
                   ReadBack readBack) {
    PanelId panel = panels->create(title, nullptr);
    if (!panel) return false;
    build(panel);
    const bool accepted = panels->open(panel, flags) != 0;
    if (accepted) readBack(panel);
    panels->destroy(panel);
    return accepted;
}

// What an interface's panel needs of the host beyond "Info Messages".
enum class PanelNeeds {
    Panels,            // "LWPanelServices"
    PanelsPlainHint,   // the same, with the second message line written without blanks
    PanelsAndDrawing,  // "LWPanelServices" and its drawing functions
};

// An interface's whole panel: the services from the function the host passed (missing: status
// 2, with its message), then the modal panel built, opened and read back on accept. build and
// readBack take (panels, panel).
template <typename Build, typename ReadBack>
std::int32_t RunInterfacePanel(HostGlobalFunc global, const char *title, Build build,
                               ReadBack readBack, PanelNeeds needs = PanelNeeds::Panels) {
    PanelHosts hosts;
    const std::int32_t status =
        needs == PanelNeeds::PanelsAndDrawing
            ? RequirePanelHostsWithDrawing(global, hosts)
            : RequirePanelHosts(
                  global, hosts,
                  needs == PanelNeeds::PanelsPlainHint ? PanelsHint::Plain : PanelsHint::Indented);
    if (status != StatusOk) return status;
    const PanelServices *panels = hosts.panels;
    RunModalPanel(
        panels, title, PanelOpenBlocking | PanelOpenCancel,
        [&](PanelId panel) { build(panels, panel); },
        [&](PanelId panel) { readBack(panels, panel); });
    return StatusOk;
}
