/*
 * Checks the services a panel needs and tells the user which one is missing. "Info Messages" is
 * looked up first because the later failures are reported through it.
 */
#include "module/activation.h"

void ReportMissingPanels(const MessageFuncs *messages, PanelsHint hint) {
    if (!messages || !messages->error) return;
    messages->error("Unable to activate global LWPanelServices",
                    hint == PanelsHint::Indented ? "     please add plugin lwpanels.p"
                                                 : "please add plugin lwpanels.p");
}

void ReportMissingDrawFuncs(const MessageFuncs *messages) {
    if (messages && messages->error)
        messages->error("Unable to activate panel DRAWFUNCS!", nullptr);
}

void ReportMissingFileRequest(const MessageFuncs *messages) {
    if (messages && messages->error) messages->error("Unable to activate file requestor", nullptr);
}

std::int32_t RequirePanelHosts(HostGlobalFunc global, PanelHosts &hosts, PanelsHint hint) {
    hosts.messages = LookupService<MessageFuncs>(global, ServiceMessages);
    // Without the message service there is nothing to report through, so this failure is silent
    // and hosts.panels stays null.
    if (!hosts.messages) return StatusServiceMissing;
    hosts.panels = LookupService<PanelServices>(global, ServicePanels);
    if (!hosts.panels) {
        ReportMissingPanels(hosts.messages, hint);
        return StatusServiceMissing;
    }
    return StatusOk;
}

std::int32_t RequirePanelHostsWithDrawing(HostGlobalFunc global, PanelHosts &hosts) {
    const std::int32_t status = RequirePanelHosts(global, hosts);
    // The step that failed has already shown its message where it could, so the status is passed
    // on without a second one.
    if (status != StatusOk) return status;
    // The panel service can be present and still have no drawing table.
    if (!hosts.panels->drawFuncs) {
        ReportMissingDrawFuncs(hosts.messages);
        return StatusServiceMissing;
    }
    return StatusOk;
}
