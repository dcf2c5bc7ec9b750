/*
 * Runs the brightness and contrast filter through its host handlers, from loading records to the
 * finished pixels, the saved records and the panel. An instance holds two control objects, an axis
 * for each and two constant amounts; a control object that is found replaces its constant with its
 * position on the chosen axis at the frame's time. The tests cover the arithmetic first, then how
 * the objects are kept as ids through loading, copying and id changes, and last the panel that
 * edits the same settings.
 */
#include "filters/brightness_contrast.h"

#include <gtest/gtest.h>

#include "filter_test_host.h"
#include "standin/module/records.h"

namespace {
constexpr char Server[] = "Glimmerkit_Brightness/Contrast";

class BrightnessContrast : public FilterTest {
protected:
    Handler filter = HandlerOf("ImageFilterHandler", Server);

    // The red channel of each value after the filter loaded from the three records.
    std::vector<int> Reds(const std::vector<std::string> &records,
                          const std::vector<std::uint8_t> &values, double time = 0.0) {
        // A new instance loads the records for each call, so no setting carries over from one case
        // to the next.
        const auto job = Run(Server, records, Strip(values), time);
        std::vector<int> reds;
        for (std::int32_t x = 0; x < job->output().width; ++x) {
            reds.push_back(job->output().At(x, 0)[0]);
        }
        return reds;
    }
};
}  // namespace

TEST_F(BrightnessContrast, ConstantAmountsPerChannel) {
    // The numbers are the third record: the brightness axis, the contrast axis (0 is X, 1 is Y, 2
    // is Z), then the constant brightness and contrast in percent. The first two records, the
    // object names, stay empty so that the constants apply.
    const struct {
        const char *numbers;
        std::vector<std::uint8_t> in;
        std::vector<int> out;
    } cases[] = {
        {"0 0 50 0", {0, 200}, {127, 255}},        // + 127.5, truncated and clamped
        {"0 0 -100 0", {0, 128, 255}, {0, 0, 0}},  // everything black
        {"0 0 0 50", {191}, {254}},                // (0.749 - 0.5) / 0.5 + 0.5 = 0.998
        {"0 0 0 -100", {0, 33, 255}, {127, 127, 127}},
        {"0 0 0 100", {0, 127, 128, 255}, {0, 0, 255, 255}},  // acts as 0.99999
        {"0 0 0 250", {127, 128}, {0, 255}},
        {"0 0 0 0", {33, 255, 0}, {32, 255, 0}},  // 33 / 255 * 255 comes back below 33
        {"0 0 250 0", {0}, {255}},                // brightness clamped to +100 %
        {"7 0 20 0", {0}, {51}},                  // a damaged axis acts as X: + 51
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Reds({"", "", c.numbers}, c.in), c.out) << c.numbers;
    }
}

TEST_F(BrightnessContrast, AlphaAndEveryChannelAndPixel) {
    // Each channel has its own value, so that a mixed-up channel or a changed alpha shows.
    Frame frame = Filled(3, 2, {200, 10, 0, 77});
    const auto job = Run(Server, {"", "", "0 0 -100 0"}, frame);
    for (std::int32_t y = 0; y < 2; ++y) {
        for (std::int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(PixelOf(job->output(), x, y), (Rgba{0, 0, 0, 77}));
    }
    const auto brighter = Run(Server, {"", "", "0 0 50 0"}, frame);
    // Brightness 50 adds 127.5 to each colour: 200 is clamped to 255, 10 gives 137.5 and is cut to
    // 137, and 0 gives 127. Alpha stays 77.
    EXPECT_EQ(PixelOf(brighter->output(), 2, 1), (Rgba{255, 137, 127, 77}));
    EXPECT_EQ(brighter->rgbCalls(), 6);
    EXPECT_EQ(brighter->alphaCalls(), 6);
}

TEST_F(BrightnessContrast, ControlObjectsDriveTheAmounts) {
    // Bright has a different value on X than on Y, and only its Y moves, so each result shows
    // which axis and which time were read.
    UseScene(R"({"objects": [
        {"name": "Bright", "keys": [{"frame": 0, "position": [10, 25, 0]},
                                    {"frame": 10, "position": [10, 250, 0]}]},
        {"name": "Contrast", "position": [50, 0, 0]}]})");
    // Y = 25 at frame 0: b = 0.25, + 63.75.
    EXPECT_EQ(Reds({"Bright", "", "1 0 0 0"}, {0, 100}), (std::vector<int>{63, 163}));
    // The constant is ignored while an object is set; axis X reads 10: + 25.5.
    EXPECT_EQ(Reds({"Bright", "", "0 0 -100 0"}, {0}), (std::vector<int>{25}));
    // Y = 250 at frame 10 (time 1/3 s at 30 fps) is clamped to +100 %.
    EXPECT_EQ(Reds({"Bright", "", "1 0 0 0"}, {0}, 10.0 / 30.0), (std::vector<int>{255}));
    // Contrast's X of 50 has the effect of a constant contrast of 50: 191 becomes 254.
    EXPECT_EQ(Reds({"", "Contrast", "0 0 0 0"}, {191}), (std::vector<int>{254}));
    // A name that no object has leaves the constants in charge.
    EXPECT_EQ(Reds({"Ghost", "", "1 0 50 0"}, {0}), (std::vector<int>{127}));
}

TEST_F(BrightnessContrast, WithoutItemInfoAControlledFramePassesUnchanged) {
    UseScene(R"({"objects": [{"name": "Bright", "position": [0, 25, 0]}]})");
    const Handler handler = HandlerOf("ImageFilterHandler", Server);
    OwnedInstance controlled(handler, handler.Create());
    handler.Load(controlled.get(), {"Bright", "", "1 0 0 0"});
    OwnedInstance constant(handler, handler.Create());
    handler.Load(constant.get(), {"", "", "0 0 50 0"});
    // Withdrawn only after both instances have loaded, because a name is turned into an item at
    // load. Without that order the controlled instance would have no object, and the test would
    // not reach the case it is for.
    host->Withdraw(ServiceItemInfo);

    const Frame frame = Strip({0, 100});
    FrameJob passed(frame, 0.0);
    handler.Process(controlled.get(), passed.job());
    EXPECT_EQ(passed.output().pixels, frame.pixels);
    FrameJob brightened(frame, 0.0);
    // The constant instance needs no item functions and still brightens: 0 + 127.5 is cut to 127.
    handler.Process(constant.get(), brightened.job());
    EXPECT_EQ(brightened.output().At(0, 0)[0], 127);
}

TEST_F(BrightnessContrast, ProgressEveryTenRows) {
    const auto job = Run(Server, {}, Filled(2, 25, {1, 2, 3, 4}));
    EXPECT_TRUE(job->progress().started);
    EXPECT_EQ(job->progress().total, 25u);
    EXPECT_EQ(job->progress().steps, (std::vector<std::uint32_t>{10, 10, 10}));
    EXPECT_TRUE(job->progress().done);
    // A frame without rows takes no step, but its progress must still be closed.
    const auto empty = Run(Server, {}, Frame(4, 0));
    EXPECT_TRUE(empty->progress().done);
    EXPECT_TRUE(empty->progress().steps.empty());
}

TEST_F(BrightnessContrast, StoredRecords) {
    UseScene(R"({"objects": [{"name": "A"}, {"name": "B"}]})");
    // Item 0 has no name in this host: empty name lines.
    ExpectFreshRecords(filter, {"", "", "0 0 0 0"}, {0, 0, 64});
    // Each pair holds the records loaded and then the records expected from saving. Names are
    // written from the items found, so Ghost, which no object has, comes back empty. In "2 x 5"
    // the x ends the reading: the first axis is kept, and the 5 is not reached, so the rest stay
    // 0.
    ExpectRoundTrips(filter,
                     {
                         {{"B", "A", "1 2 12.5 -0.001"}, {"B", "A", "1 2 12.5 -0.001"}},
                         // Reading stops at the unreadable field.
                         {{"A", "Ghost", "2 x 5"}, {"A", "", "2 0 0 0"}},
                         {{"", "", "0 0 1e-5 1234567"}, {"", "", "0 0 1e-005 1.23457e+006"}},
                         {{"a", "", ""}, {"", "", "0 0 0 0"}},  // names match exactly
                     });
}

TEST_F(BrightnessContrast, CopyLeavesTheNamesAndUseItemsChangeId) {
    UseScene(R"({"objects": [{"name": "A"}, {"name": "B"}]})");
    const ItemId a = host->scene.FindByName(ItemKindObject, "A")->id;
    const ItemId b = host->scene.FindByName(ItemKindObject, "B")->id;
    OwnedInstance source(filter, filter.Create());
    filter.Load(source.get(), {"A", "B", "1 2 3 4"});
    OwnedInstance copy(filter, filter.Create());
    filter.Copy(source.get(), copy.get());
    const auto *copied = static_cast<BrightnessContrastInstance *>(copy.get());
    // The copy carries the item ids but not the name texts. Saving it still gives A and B, because
    // the names are looked up from the ids.
    EXPECT_TRUE(copied->brightnessObjectName.Empty());
    EXPECT_TRUE(copied->contrastObjectName.Empty());
    EXPECT_EQ(filter.Save(copy.get()), (std::vector<std::string>{"A", "B", "1 2 3 4"}));

    // The list is the brightness object, then the contrast object, then a closing 0.
    const ItemId *list = filter.UseItems(copy.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], a);
    EXPECT_EQ(list[1], b);
    EXPECT_EQ(list[2], 0u);

    OwnedInstance none(filter, filter.Create());
    // With neither object set there is no list at all, so a caller has to expect null.
    EXPECT_EQ(filter.UseItems(none.get()), nullptr);
    filter.Load(none.get(), {"", "B", ""});
    list = filter.UseItems(none.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], 0u);  // reads as empty to the host
    EXPECT_EQ(list[1], b);

    // The list holds pairs of old id and new id, closed by a 0. Each setting must be changed at
    // most once per call: if the pairs were applied one after the other to the same value, a would
    // become b and then a again, and the swap would be lost.
    const ItemId swapped[] = {a, b, b, a, 0};
    filter.filter.changeID(copy.get(), swapped);
    EXPECT_EQ(filter.Save(copy.get())[0], "B");
    EXPECT_EQ(filter.Save(copy.get())[1], "A");
    // After the swap brightness holds b and contrast holds a, so this pair matches brightness
    // alone and both end as A.
    const ItemId brightnessOnly[] = {b, a, 0, 0};
    filter.filter.changeID(copy.get(), brightnessOnly);
    EXPECT_EQ(filter.Save(copy.get()), (std::vector<std::string>{"A", "A", "1 2 3 4"}));
}

TEST_F(BrightnessContrast, PanelShowsAndStoresTheSettings) {
    UseScene(R"({"objects": [{"name": "A"}, {"name": "B"}]})");
    OwnedInstance instance(filter, filter.Create());
    filter.Load(instance.get(), {"A", "", "1 0 12.5 -3"});
    // Only three of the six controls are changed; brightness object A, its axis 1 and the contrast
    // of -3 must come through the panel as they were loaded. The choice "Z axis" is stored as 2.
    EXPECT_EQ(
        RunInterface("ImageFilterInterface", Server, instance.get(),
                     {Set("Contrast control object:", "B"), Set("Contrast control axis:", "Z axis"),
                      Set("Constant brightness value (%):", "0.1")}),
        StatusOk);
    const PanelState *panel = ExpectOpenedPanel(
        "Glimmerkit - Brightness/Contrast", {{ControlTypeItemList, "Brightness control object:"},
                                             {ControlTypePopup, "Brightness control axis:"},
                                             {ControlTypeFloat, "Constant brightness value (%):"},
                                             {ControlTypeItemList, "Contrast control object:"},
                                             {ControlTypePopup, "Contrast control axis:"},
                                             {ControlTypeFloat, "Constant contrast value (%):"}});
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->controls[0]->desc.itemKind, ItemKindObject);
    // The float is rounded to 32 bits: 0.1f prints as 0.1.
    EXPECT_EQ(filter.Save(instance.get()), (std::vector<std::string>{"A", "B", "1 2 0.1 -3"}));

    // A cancelled panel must store nothing, so the "(none)" chosen before it is dropped and A
    // remains.
    EXPECT_EQ(RunInterface("ImageFilterInterface", Server, instance.get(),
                           {Set("Brightness control object:", "(none)"), Cancel()}),
              StatusOk);
    EXPECT_EQ(filter.Save(instance.get()), (std::vector<std::string>{"A", "B", "1 2 0.1 -3"}));
}

TEST_F(BrightnessContrast, PanelNeedsTheDrawingFunctions) {
    OwnedInstance instance(filter, filter.Create());
    // The drawing functions are looked up when the interface runs, so withdrawing them after the
    // instance exists is enough to make it fail.
    host->Withdraw(DrawFuncsName);
    EXPECT_EQ(RunInterface("ImageFilterInterface", Server, instance.get()), StatusServiceMissing);
    ASSERT_EQ(host->messages.size(), 1u);
    EXPECT_EQ(host->messages[0].kind, "error");
    EXPECT_EQ(host->messages[0].lines[0], "Unable to activate panel DRAWFUNCS!");
    // The failure must not leave a panel behind in the host.
    EXPECT_EQ(host->panels().panels.size(), 0u);
}
