#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_host.h"

namespace {
// A scene with something for every item list to show.
constexpr char ListedScene[] = R"({
  "cameras": [{"name": "Camera"}],
  "lights": [{"name": "Key light"}],
  "objects": [{"name": "Ball"}, {"name": "Box"}]})";

class PanelLayout : public HostTest {
protected:
    PanelLayout() { UseScene(ListedScene); }

    // The panel a server shows when it is opened and cancelled: an interface edits an instance
    // made by its handler; a generic command runs on its own.
    const PanelState *Opened(const ServerRow &row) {
        const std::string className = row.className;
        const std::size_t at = className.rfind("Interface");
        host->panels().script = {Cancel()};
        if (at == std::string::npos) {
            row.activate(3, HostContext::Global, nullptr, nullptr);
            return host->panels().LastOpened();
        }
        const Handler handler = HandlerOf(className.substr(0, at) + "Handler", row.serverName);
        Instance instance = handler.Create();
        OwnedInstance owned(handler, instance);
        row.activate(3, HostContext::Global, instance, nullptr);
        return host->panels().LastOpened();
    }
};
}  // namespace

TEST_F(PanelLayout, NoTwoControlsOverlapOnAnyPanel) {
    int panels = 0;
    for (const ServerRow &row : module.rows()) {
        const std::string className = row.className;
        const bool withPanel = className.find("Interface") != std::string::npos ||
                               row.serverName.find("Distance") != std::string::npos ||
                               row.serverName == "Glimmerkit_AboutBox";
        if (!withPanel) continue;
        const PanelState *panel = Opened(row);
        ASSERT_NE(panel, nullptr) << row.serverName;
        ++panels;
        const auto &controls = panel->controls;
        for (std::size_t i = 0; i < controls.size(); ++i) {
            for (std::size_t j = i + 1; j < controls.size(); ++j) {
                EXPECT_FALSE(DrawnBox(*controls[i]).Overlaps(DrawnBox(*controls[j])))
                    << panel->title << ": \"" << controls[i]->label << "\" and \""
                    << controls[j]->label << "\"";
            }
        }
    }
    EXPECT_EQ(panels, 16);  // 12 interfaces, 3 distance measurers and the About box
}
