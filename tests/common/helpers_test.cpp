/*
 * Checks the small helpers around the host's items, panels and frames: lookup by name and by id,
 * placing and aligning controls, and the copy that leaves a frame unchanged. The fixture starts a
 * host on one small scene, and the tests fetch its service tables through HostContext::Global.
 * Results are read back from the host's side, such as control attributes, output pixels and call
 * counts, as well as from return values.
 */
#include <gtest/gtest.h>

#include "common/filter_rows.h"
#include "common/item_lookup.h"
#include "common/panel_controls.h"
#include "standin/frames/frames.h"
#include "support/test_host.h"

namespace {
// The name Box is there twice so that a lookup has to choose, and the light gives a name and an id
// of another kind.
Scene TwoBoxes() {
    return Scene::FromJson(R"({"objects": [{"name": "Box"}, {"name": "Ball"}, {"name": "Box"}],
                               "lights": [{"name": "Key"}]})");
}

class Helpers : public HostTest {
protected:
    Helpers() : HostTest(TwoBoxes()) {}
    const ItemInfoFuncs *items() {
        return static_cast<const ItemInfoFuncs *>(HostContext::Global(ServiceItemInfo, 0));
    }
};
}  // namespace

TEST_F(Helpers, FindItemByNameTakesTheFirstExactMatch) {
    const auto &objects = host->scene.Items(ItemKindObject);
    EXPECT_EQ(FindItemByName("Box", items(), ItemKindObject), objects[0].id);
    EXPECT_EQ(FindItemByName("Ball", items(), ItemKindObject), objects[1].id);
    EXPECT_EQ(FindItemByName("box", items(), ItemKindObject), 0u);
    EXPECT_EQ(FindItemByName("", items(), ItemKindObject), 0u);
    EXPECT_EQ(FindItemByName("Key", items(), ItemKindObject), 0u);  // a light, not an object
    // Without the item functions the answer is 0, the same as for a name not found.
    EXPECT_EQ(FindItemByName("Box", nullptr, ItemKindObject), 0u);
}

TEST_F(Helpers, ItemExistsAmongItsKindOnly) {
    const ItemId ball = host->scene.Items(ItemKindObject)[1].id;
    const ItemId key = host->scene.Items(ItemKindLight)[0].id;
    // 0 is what FindItemByName returns for no match, so it must not count as an item.
    const ItemId none = 0;
    EXPECT_TRUE(ItemExists(&ball, items(), ItemKindObject));
    EXPECT_FALSE(ItemExists(&key, items(), ItemKindObject));
    EXPECT_TRUE(ItemExists(&key, items(), ItemKindLight));
    EXPECT_FALSE(ItemExists(&none, items(), ItemKindObject));
    EXPECT_FALSE(ItemExists(&ball, nullptr, ItemKindObject));
    EXPECT_FALSE(ItemExists(&ball, items(), ItemKindCamera));  // no cameras
}

TEST_F(Helpers, PlaceAndAlignControls) {
    auto *panels = static_cast<PanelServices *>(HostContext::Global(ServicePanels, 0));
    PanelId panel = panels->create("t", nullptr);
    // A label of ten characters, right-aligned at 120.
    PanelControl *control = panels->addControl(panel, ControlTypeFloat, FloatDesc(), "0123456789");
    PanelControl *second = panels->addControl(panel, ControlTypeFloat, FloatDesc(), "x");
    // Read before placing, because an x of 0 means that the control keeps the x it has.
    const std::int32_t ownX = GetControlAttribute(second, ControlX);
    PlaceControl(second, 0, 30);
    EXPECT_EQ(GetControlAttribute(second, ControlX), ownX);
    EXPECT_EQ(GetControlAttribute(second, ControlY), 30);
    AlignControl(control, 120, 0);
    EXPECT_EQ(GetControlAttribute(control, ControlX), 120 - 10 * PanelCharWidth);
    // A null control is passed over; getting past these two calls is the check.
    PlaceControl(nullptr, 5, 5);
    AlignControl(nullptr, 5, 5);
    panels->destroy(panel);
}

// Each step is a full 10 even when fewer rows remain, so the steps may add up to more than the
// total: 25 rows give three steps, 30 in all.
TEST_F(Helpers, PassThroughCopiesWithProgressEveryTenRows) {
    const struct {
        int width, height;
        std::vector<std::uint32_t> steps;
    } cases[] = {{1, 1, {10}}, {3, 25, {10, 10, 10}}, {2, 10, {10}}, {2, 11, {10, 10}}};
    for (const auto &c : cases) {
        Frame frame(c.width, c.height);
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
            // The bytes wrap at 256 and neighbours differ, so a pixel or channel copied to the
            // wrong place shows.
            frame.pixels[i] = static_cast<std::uint8_t>(i * 7);
        }
        FrameJob job(frame, 0.0);
        FilterPassThrough(job.job());
        EXPECT_EQ(job.output().pixels, frame.pixels);
        EXPECT_EQ(job.rgbCalls(), c.width * c.height);
        EXPECT_EQ(job.alphaCalls(), c.width * c.height);
        EXPECT_EQ(job.progress().total, static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(job.progress().steps, c.steps);
        EXPECT_TRUE(job.progress().done);
    }
}
