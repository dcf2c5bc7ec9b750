#include "tools/about_box.h"

#include <cstring>
#include <string>

#include "common/panel_controls.h"
#include "module/activation.h"
#include "module/global.h"
#include "platform/open_document.h"

namespace {

constexpr char Title[] = "Glimmerkit - About Box";
constexpr char FallbackBase[] = "\\NewTek";
constexpr char DocumentFile[] = "OnlineDocs\\Glimmerkit\\help.htm";
// The path buffer holds 512 bytes.
constexpr std::size_t LongestPath = 511;

// The activation version of the last About box, for the documentation launcher.
std::int32_t aboutVersion = 0;

// The documentation's path: the content directory (version 3 or later, when the host names
// one) or "\NewTek", a separator unless the base ends in one, then the file.
std::string DocumentationPath() {
    const char *base = nullptr;
    if (aboutVersion > 2) {
        const auto directory =
            LookupFunction<DirectoryInfoFunc>(ModuleGlobal(), ServiceDirectoryInfo);
        if (directory) base = directory("Content");
    }
    std::string path = base ? base : FallbackBase;
    if (path.empty() || path.back() != '\\') path += '\\';
    return path + DocumentFile;
}

// The button's event callback.
void LaunchDocumentation(PanelControl *, void *) {
    const std::string path = DocumentationPath();
    if (path.size() <= LongestPath && OpenDocument(path.c_str())) return;
    const auto *messages = LookupService<MessageFuncs>(ServiceMessages);
    if (messages && messages->error) {
        messages->error("Unable to bring up the online documentation.  Please do so manually.",
                        nullptr);
    }
}

const char *const AboutLines[] = {"Glimmerkit 1.0", "", "Build Date: Nov 21 1997", nullptr};

void BuildPanel(const PanelServices *panels, PanelId panel) {
    panels->addControl(panel, ControlTypeText, LinesDesc(AboutLines), "");
    PanelControl *button =
        panels->addControl(panel, ControlTypeButton, ButtonDesc(), "Online Documentation");
    SetControlCallback(button, ControlEventCallback,
                       reinterpret_cast<void (*)(void)>(&LaunchDocumentation));

    // Centred on the display, when the panels can tell its size.
    if (!panels->drawFuncs || !panels->drawFuncs->displaySize) return;
    std::int32_t width = 0, height = 0;
    panels->drawFuncs->displaySize(&width, &height);
    const std::int32_t panelWidth = GetPanelAttribute(panels, panel, PanelWidth);
    const std::int32_t panelHeight = GetPanelAttribute(panels, panel, PanelHeight);
    SetPanelAttribute(panels, panel, PanelX, (width - panelWidth) / 2);
    SetPanelAttribute(panels, panel, PanelY, (height - panelHeight) / 2);
}

}  // namespace

std::int32_t ActivateAboutBox(std::int32_t version, HostGlobalFunc global, void * /*local*/,
                              void * /*serverData*/) {
    aboutVersion = version;
    StoreModuleGlobal(global);
    const auto *messages = LookupService<MessageFuncs>(global, ServiceMessages);
    if (!messages) return StatusServiceMissing;
    if (!LookupFunction<FileRequestFunc>(global, ServiceFileRequest)) {
        ReportMissingFileRequest(messages);
        return StatusServiceMissing;
    }
    const auto *panels = LookupService<PanelServices>(global, ServicePanels);
    if (!panels) {
        ReportMissingPanels(messages);
        return StatusServiceMissing;
    }
    RunModalPanel(
        panels, Title, PanelOpenBlocking | PanelOpenCancel,
        [&](PanelId panel) { BuildPanel(panels, panel); }, [](PanelId) {});
    return StatusOk;
}
