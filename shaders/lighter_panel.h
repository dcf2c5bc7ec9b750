// Lighter options panel: the three rows and the ambient settings of a LighterInstance, Load
// and Save of configuration files (.ltr), and the preview swatch with its module-wide settings.
#pragma once

#include <cstdint>

#include "host/panels.h"
#include "shaders/lighter.h"

// The preview's surface, shared by every Lighter panel while the module is loaded and stored
// nowhere; a confirmed panel changes it.
struct LighterPreviewSettings {
    double diffuse = 100.0;   // percent
    double specular = 100.0;  // percent
    std::int32_t color[3] = {255, 255, 255};
    std::int32_t checkers = 0;
};
LighterPreviewSettings &LighterPreview();

// The user data of the Load and Save buttons and of the preview area.
struct LighterPanelContext {
    LighterInstance *instance;
    FileRequestFunc fileRequest;
    const PanelServices *panels;
    PanelId panel;
};

// The panel's rows and ambient controls into an instance, as the read-back takes them.
void ReadLighterControls(const PanelServices *panels, PanelId panel, LighterInstance &lighter);

std::int32_t ActivateLighterInterface(std::int32_t version, HostGlobalFunc global, void *local,
                                      void *serverData);
