/*
 * Checks the commands that measure the distance between two scene items, each run as a scripted
 * panel session over one small scene. A test passes label and value pairs to Measure, which
 * activates the command and collects the panel's float controls in order: the X, Y and Z deltas,
 * then the absolute distance. The panel stays readable after the command returns, so titles,
 * labels and slider limits are checked on it afterwards.
 */
#include "tools/distance.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/test_host.h"

namespace {
class Distance : public HostTest {
protected:
    Distance() {
        // The positions give results that can be checked by hand: A is 3-4-5 away from Origin,
        // which has no position of its own and counts as (0, 0, 0). With one frame per second,
        // Mover's two keys make its X equal to the frame number.
        UseScene(R"({"scene":{"fps":1,"firstFrame":2,"lastFrame":8},
            "objects":[{"name":"A","position":[3,4,0]},{"name":"Origin"},
                       {"name":"Mover","keys":[{"frame":0,"position":[0,0,0]},
                                               {"frame":10,"position":[10,0,0]}]}],
            "lights":[{"name":"Lamp","position":[0,0,5]}],
            "cameras":[{"name":"Camera","position":[0,0,-10]}]})");
    }

    // Runs a command with a script; the readouts as the panel last showed them.
    std::vector<double> Measure(const std::string &server, std::vector<PanelAction> script,
                                std::int32_t *status = nullptr) {
        host->panels().script = std::move(script);
        const std::int32_t result =
            Row("LayoutGeneric", server).activate(3, HostContext::Global, nullptr, nullptr);
        if (status) *status = result;
        const PanelState *panel = host->panels().LastOpened();
        std::vector<double> readouts;
        // No panel gives an empty list, which a test can tell from a panel whose readouts are all
        // zero.
        if (!panel) return readouts;
        // A script that went wrong would leave readouts that say nothing about the command, so its
        // error text is checked before they are used.
        EXPECT_EQ(panel->scriptError, "");
        for (const auto &c : panel->controls) {
            if (c->type == ControlTypeFloat) readouts.push_back(c->number);
        }
        return readouts;
    }

    // Valid only after a command has opened a panel, as the pointer is not checked; a later
    // Measure changes which panel is meant.
    const PanelState &Panel() const { return *host->panels().LastOpened(); }
};
}  // namespace

// Deltas are first minus second: (3, 4, 0) - (0, 0, 0), and the distance is sqrt(9 + 16) = 5.
// These values are exact in a double, so they can be compared with ==.
TEST_F(Distance, ObjectDeltasAndDistance) {
    std::int32_t status = -1;
    EXPECT_EQ(Measure("Glimmerkit_ObjectDistance",
                      {Set("First object:", "A"), Set("Second object:", "Origin")}, &status),
              (std::vector<double>{3, 4, 0, 5}));
    EXPECT_EQ(status, StatusOk);
    EXPECT_EQ(Panel().title, "Glimmerkit - Distance measurer");
    // Swapping the lists negates the deltas only; the same object twice gives zeros.
    EXPECT_EQ(Measure("Glimmerkit_ObjectDistance",
                      {Set("First object:", "Origin"), Set("Second object:", "A")}),
              (std::vector<double>{-3, -4, 0, 5}));
    EXPECT_EQ(Measure("Glimmerkit_ObjectDistance",
                      {Set("First object:", "A"), Set("Second object:", "A")}),
              (std::vector<double>{0, 0, 0, 0}));
    // Only one list chosen: no update.
    EXPECT_EQ(Measure("Glimmerkit_ObjectDistance", {Set("First object:", "A")}),
              (std::vector<double>{0, 0, 0, 0}));
}

TEST_F(Distance, FrameSliderRunsOnePastTheLastFrame) {
    // Mover stands at x = f at frame f (one frame per second).
    EXPECT_EQ(
        Measure("Glimmerkit_ObjectDistance", {Set("First object:", "Mover"),
                                              Set("Second object:", "Origin"), Set("Frame ", "9")}),
        (std::vector<double>{9, 0, 0, 9}));
    // The scene runs from frame 2 to 8 and the slider from 2 to 9, which is why frame 9 could be
    // set above and Mover was read at X = 9.
    const ControlState &slider = *Panel().controls[2];
    EXPECT_EQ(slider.type, ControlTypeSlider);
    EXPECT_EQ(slider.desc.width, 150);
    EXPECT_EQ(slider.desc.minimum, 2);
    EXPECT_EQ(slider.desc.maximum, 9);
}

// The camera's deltas are object minus camera, (3 - 0, 4 - 0, 0 + 10), with squares 9 + 16 + 100 =
// 125. The light command subtracts the other way, light minus object: (0 - 3, 0 - 4, 5 - 0),
// squares summing to 50.
TEST_F(Distance, CameraAndLightCommands) {
    // Object A against the scene's first camera at (0, 0, -10).
    EXPECT_EQ(Measure("Glimmerkit_CameraDistance", {Set("Object:", "A")}),
              (std::vector<double>{3, 4, 10, std::sqrt(125.0)}));
    EXPECT_EQ(Panel().title, "Glimmerkit - Object-Camera Distance");
    EXPECT_EQ(Panel().controls[0]->desc.itemKind, ItemKindObject);
    // The camera is not chosen from a list, so the readouts start one control earlier than in the
    // light command below, where Delta X is control 3.
    EXPECT_EQ(Panel().controls[2]->label, "Delta X (ob1 - camera):");

    EXPECT_EQ(Measure("Glimmerkit_LightDistance", {Set("Light:", "Lamp"), Set("Object:", "A")}),
              (std::vector<double>{-3, -4, 5, std::sqrt(50.0)}));
    EXPECT_EQ(Panel().title, "Glimmerkit - Light-Object Distance");
    // Lights first, then objects.
    EXPECT_EQ(Panel().controls[0]->desc.itemKind, ItemKindLight);
    EXPECT_EQ(Panel().controls[1]->desc.itemKind, ItemKindObject);
    EXPECT_EQ(Panel().controls[3]->label, "Delta X (light - object):");
    EXPECT_EQ(Panel().controls[6]->label, "Absolute distance:");
}

TEST_F(Distance, MissingServices) {
    host->Withdraw(ServicePanels);
    std::int32_t status = -1;
    // The status comes back through the pointer even though no panel was opened and the list is
    // empty.
    EXPECT_TRUE(Measure("Glimmerkit_LightDistance", {}, &status).empty());
    EXPECT_EQ(status, StatusServiceMissing);
    ASSERT_EQ(host->messages.size(), 1u);
    EXPECT_EQ(host->messages[0].lines[1], "     please add plugin lwpanels.p");
    host->Withdraw(ServiceMessages);
    host->messages.clear();
    Measure("Glimmerkit_CameraDistance", {}, &status);
    EXPECT_EQ(status, StatusServiceMissing);
    EXPECT_TRUE(host->messages.empty());
}
