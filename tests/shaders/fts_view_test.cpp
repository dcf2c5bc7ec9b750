/*
 * Runs the Glimmerkit_FTSView shader, which turns each pixel into a ray starting in a window
 * around a control object and pointing along one axis for the front, top or side view. RayRecorder
 * keeps the rays so the tests can compare start and direction. An instance goes through a fixed
 * order: Load stores a name and a view, Init resolves the name and takes the image size, NewTime
 * places the window, and Evaluate casts the ray. The remaining tests cover the record text,
 * copying, changeID and the panel.
 */
#include "shaders/fts_view.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ray_recorder.h"
#include "standin/module/records.h"
#include "support/shade_once.h"
#include "support/test_host.h"

namespace {
constexpr char Server[] = "Glimmerkit_FTSView";

class FTSView : public HostTest {
protected:
    // The names are chosen to catch loose matching: "box" differs in case, "Box2" only starts with
    // the name, and a second "Box" follows the first. At 1 frame per second, frame 1 falls at time
    // 1.0, when the first Box has moved from x 10 to x 20.
    FTSView() {
        UseScene(R"({"scene": {"width": 640, "height": 480, "fps": 1},
                     "objects": [{"name": "box", "position": [0, 0, 0]},
                                 {"name": "Box", "keys": [
                                     {"frame": 0, "position": [10, 20, 30], "scale": [4, 3, 2]},
                                     {"frame": 1, "position": [20, 20, 30], "scale": [4, 3, 2]}]},
                                 {"name": "Box", "position": [-5, -5, -5]},
                                 {"name": "Box2", "position": [1, 1, 1]},
                                 {"name": "Screen"}]})");
    }

    // The name must exist in the scene, since the result is dereferenced at once. Tests that need
    // the first of the two Box objects take it by its place in the item list instead.
    ItemId Id(const char *name) const { return host->scene.FindByName(ItemKindObject, name)->id; }

    // Luminosity 0.3 and diffuse 0.7 differ from the 1 and 0 that the shader writes, so an
    // untouched sample can be told from a shaded one.
    ShadingSample Pixel(std::int32_t x, std::int32_t y) const {
        ShadingSample s{};
        s.pixelX = x;
        s.pixelY = y;
        s.object = Id("Screen");
        s.luminosity = 0.3;
        s.diffuse = 0.7;
        s.rayTrace = HostRayTrace;
        return s;
    }

    // The samples through an instance loaded from `record`, at `time`.
    std::vector<ShadingSample> Render(const std::string &record, std::vector<ShadingSample> samples,
                                      double time = 0.0) {
        return ShadedSamples(shader, {record}, std::move(samples), time);
    }

    Handler shader = HandlerOf("ShaderHandler", Server);
    RayRecorder recorder{*host};
};
}  // namespace

TEST_F(FTSView, PixelsMapOntoTheControlObjectsWindow) {
    // 640 x 480: half sizes 320 and 240. Box at (10, 20, 30), scale (4, 3, 2).
    const double u[] = {-1.0, 0.0, 319.0 / 320.0};
    // v runs against the pixel rows: row 0 gives (240 - 0) / 240 = 1 and row 479 gives (240 - 479)
    // / 240. With an even size the last pixel therefore stops one step short of the edge.
    const double v[] = {1.0, 0.0, -239.0 / 240.0};
    const std::int32_t px[] = {0, 320, 639}, py[] = {0, 240, 479};
    // Front looks along +Z, top along -Y and side along -X.
    const std::array<double, 3> directions[] = {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}};
    for (int view = 0; view < 3; ++view) {
        // Rays pile up in the recorder from one render to the next; clearing makes indices 0 to 2
        // belong to this view.
        recorder.rays.clear();
        std::vector<ShadingSample> samples;
        for (int i = 0; i < 3; ++i) samples.push_back(Pixel(px[i], py[i]));
        const std::vector<ShadingSample> shaded = Render("Box\n" + std::to_string(view), samples);
        ASSERT_EQ(recorder.rays.size(), 3u) << view;
        for (int i = 0; i < 3; ++i) {
            // The scale acts as half the window's size. Pixel (0, 0) in the front view starts at x
            // = 10 - 4 = 6 and y = 20 + 3 = 23. The coordinate along the viewing direction stays
            // at the object's centre, and in the side view u runs along Z.
            const std::array<double, 3> expected[] = {
                {10 + 4 * u[i], 20 + 3 * v[i], 30},  // front
                {10 + 4 * u[i], 20, 30 + 2 * v[i]},  // top
                {10, 20 + 3 * v[i], 30 + 2 * u[i]},  // side
            };
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(recorder.rays[i].start[k], expected[view][k], 1e-12)
                    << "view " << view << " pixel " << px[i] << "," << py[i] << " [" << k << "]";
            }
            EXPECT_EQ(recorder.rays[i].direction, directions[view]) << view;
            // These replace the 0.3 and 0.7 that Pixel put in.
            EXPECT_EQ(shaded[i].luminosity, 1.0);
            EXPECT_EQ(shaded[i].diffuse, 0.0);
            EXPECT_EQ(shaded[i].color[2], 0.6);
        }
    }
}

TEST_F(FTSView, OddWidthReachesTheRightEdgeAndNewTimeMovesTheWindow) {
    // The half width is the whole number 320. A half of 320.5 would put pixel 640 at 319.5 /
    // 320.5, short of the edge, and the start below would miss x = 20 + 4 = 24.
    host->scene.settings.width = 641;
    Render("Box\n0", {Pixel(640, 240)}, 1.0);
    ASSERT_EQ(recorder.rays.size(), 1u);
    // u = 320 / 320 = 1; the box has moved to x 20 at time 1.
    EXPECT_EQ(recorder.rays[0].start, (std::array<double, 3>{24, 20, 30}));
}

TEST_F(FTSView, SamplesItCannotPlaceStayAsTheyCame) {
    const auto unchanged = [&](const char *what, const std::string &record, ShadingSample sample) {
        // A single sample is rendered and compared byte for byte, so a field changed before the
        // shader gave up would show as well.
        const ShadingSample after = Render(record, {sample})[0];
        EXPECT_EQ(std::memcmp(&after, &sample, sizeof sample), 0) << what;
    };
    unchanged("no control object", "", Pixel(1, 1));
    unchanged("a name no object has", "BOX\n0", Pixel(1, 1));
    unchanged("a view past side", "Box\n3", Pixel(1, 1));
    ShadingSample gone = Pixel(1, 1);
    // This is the object being shaded, not the control object: the shader also has to find the
    // sample's own object in the scene.
    gone.object = 31337;
    unchanged("object not listed", "Box\n0", gone);
    // Half of 1 in whole numbers is 0, which cannot serve as a divisor for u. The height of 0
    // below does the same to v.
    host->scene.settings.width = 1;
    unchanged("image one pixel wide", "Box\n0", Pixel(0, 0));
    // Put back so that the height alone is the reason in the last case.
    host->scene.settings.width = 640;
    host->scene.settings.height = 0;
    unchanged("image without height", "Box\n0", Pixel(0, 0));
    // Covers all the cases above together, as the recorder is not cleared between them.
    EXPECT_TRUE(recorder.rays.empty());
}

TEST_F(FTSView, StoredNameResolvesToTheFirstExactMatch) {
    Instance instance = shader.Create();
    OwnedInstance owned(shader, instance);
    shader.Load(instance, {"Box\n2"});
    EXPECT_EQ(shader.UseItems(instance), nullptr);  // not resolved before init
    shader.Init(instance);
    const ItemId *items = shader.UseItems(instance);
    ASSERT_NE(items, nullptr);
    // Entry 0 is "box", so entry 1 is the first object whose name matches in case as well.
    EXPECT_EQ(items[0], host->scene.Items(ItemKindObject)[1].id);
    // A zero ID ends the list.
    EXPECT_EQ(items[1], 0u);
    EXPECT_EQ(shader.Save(instance), std::vector<std::string>{"Box\n2"});

    // changeID takes the second entry of the host's list; save names the item anew.
    const ItemId ids[] = {items[0], Id("Box2"), 0};
    shader.shader.changeID(instance, ids);
    EXPECT_EQ(shader.UseItems(instance)[0], Id("Box2"));
    EXPECT_EQ(shader.Save(instance), std::vector<std::string>{"Box2\n2"});
}

TEST_F(FTSView, StoredRecordKeepsTheNameWithoutAnObject) {
    ExpectFreshRecords(shader, {"\n0"}, {256});

    // A view that is absent or does not parse is saved as 0, the front view.
    const struct {
        const char *record, *saved;
    } cases[] = {
        {"Missing\n1", "Missing\n1"},  // unresolved: the stored name is kept
        {"Box", "Box\n0"},
        {"Box\nx", "Box\n0"},
        {"", "\n0"},
    };
    for (const auto &c : cases) {
        Instance loaded = shader.Create();
        OwnedInstance ownedLoaded(shader, loaded);
        shader.Load(loaded, {c.record});
        // Init makes the lookup fail before Save runs; without it the test would show only that
        // loaded text is returned unchanged.
        shader.Init(loaded);
        EXPECT_EQ(shader.Save(loaded), std::vector<std::string>{c.saved}) << c.record;
    }
}

TEST_F(FTSView, LongNamesAreCutToLeaveRoomForTheView) {
    const std::string longName(300, 'n');
    host->scene.Add([&] {
        SceneItem item;
        item.name = longName;
        return item;
    }());
    Instance instance = shader.Create();
    OwnedInstance owned(shader, instance);
    shader.Load(instance, {"x\n2"});
    // The zero in the first place does not end the list early: the object is still taken from the
    // second. The name "x" is replaced, while view 2 stays.
    const ItemId ids[] = {0, host->scene.FindByName(ItemKindObject, longName)->id, 0};
    shader.shader.changeID(instance, ids);
    const std::vector<std::string> saved = shader.Save(instance);
    ASSERT_EQ(saved.size(), 1u);
    // 256 bytes: 253 characters of the name, the line feed, the view, the NUL.
    EXPECT_EQ(saved[0], std::string(253, 'n') + "\n2");
}

TEST_F(FTSView, CopyTakesTheSettingsButNotTheRenderState) {
    Instance source = shader.Create();
    OwnedInstance ownedSource(shader, source);
    shader.Load(source, {"Box\n1"});
    shader.Init(source);
    shader.NewTime(source, 0, 0.0);
    Instance copy = shader.Create();
    OwnedInstance ownedCopy(shader, copy);
    shader.Copy(source, copy);
    // Copying an instance onto itself must lose nothing; the name, view and object are checked
    // below, after this call.
    shader.Copy(copy, copy);
    EXPECT_EQ(shader.Save(copy), std::vector<std::string>{"Box\n1"});
    EXPECT_EQ(shader.UseItems(copy)[0], host->scene.Items(ItemKindObject)[1].id);
    // No image size in the copy until its own init.
    ShadingSample sample = Pixel(3, 3);
    shader.Evaluate(copy, sample);
    EXPECT_TRUE(recorder.rays.empty());
    // The copy has to go through Init and NewTime itself before it can place a ray. The direction
    // then shows that view 1, top, was copied.
    shader.Init(copy);
    shader.NewTime(copy, 0, 0.0);
    shader.Evaluate(copy, sample);
    ASSERT_EQ(recorder.rays.size(), 1u);
    EXPECT_EQ(recorder.rays[0].direction, (std::array<double, 3>{0, -1, 0}));
}

TEST_F(FTSView, HandlerSlots) {
    Instance instance = shader.Create();
    OwnedInstance owned(shader, instance);
    EXPECT_EQ(shader.Flags(instance), 1038u);
    EXPECT_EQ(shader.Description(instance), "Glimmerkit - Front/Top/Side View");
    const Handler v2 = HandlerOf("ShaderHandler", Server, 2);
    // Asked for with version 2, the handler leaves both item slots null, so a caller has to test
    // them before use.
    EXPECT_EQ(v2.shader.useItems, nullptr);
    EXPECT_EQ(v2.shader.changeID, nullptr);
}

TEST_F(FTSView, PanelChoosesObjectAndView) {
    Instance instance = shader.Create();
    OwnedInstance owned(shader, instance);
    shader.Load(instance, {"Box\n2"});
    // Cancelling at once still leaves the panel's state behind for inspection.
    EXPECT_EQ(RunInterface("ShaderInterface", Server, instance, {Cancel()}), StatusOk);
    const PanelState *panel =
        ExpectOpenedPanel("Glimmerkit - Front/Top/Side View",
                          {{ControlTypeItemList, "Control object:"}, {ControlTypePopup, "View:"}});
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->controls[0]->desc.itemKind, ItemKindObject);
    EXPECT_EQ(panel->controls[0]->desc.global, &HostContext::Global);
    EXPECT_EQ(panel->controls[1]->choices, (std::vector<std::string>{"Front", "Top", "Side"}));
    EXPECT_EQ(panel->controls[1]->integer, 2);
    // The stored name was resolved when the panel opened: the list shows the first Box.
    EXPECT_EQ(panel->controls[0]->integer,
              static_cast<std::int32_t>(host->scene.Items(ItemKindObject)[1].id));

    // The choice of Box2 is dropped by the cancel, so the record keeps its old name.
    EXPECT_EQ(RunInterface("ShaderInterface", Server, instance,
                           {Set("Control object:", "Box2"), Cancel()}),
              StatusOk);
    EXPECT_EQ(shader.Save(instance), std::vector<std::string>{"Box\n2"});

    EXPECT_EQ(RunInterface("ShaderInterface", Server, instance,
                           {Set("Control object:", "Box2"), Set("View:", "Top")}),
              StatusOk);
    EXPECT_EQ(shader.Save(instance), std::vector<std::string>{"Box2\n1"});

    // Accepting no object stores no name.
    EXPECT_EQ(RunInterface("ShaderInterface", Server, instance, {Set("Control object:", "(none)")}),
              StatusOk);
    EXPECT_EQ(shader.Save(instance), std::vector<std::string>{"\n1"});
    // With no object chosen there is no list at all, not an empty one; the view stays at 1 because
    // this script did not set it.
    EXPECT_EQ(shader.UseItems(instance), nullptr);
}

TEST_F(FTSView, PanelNeedsDrawingFunctions) {
    Instance instance = shader.Create();
    OwnedInstance owned(shader, instance);
    host->Withdraw(DrawFuncsName);
    EXPECT_EQ(RunInterface("ShaderInterface", Server, instance), StatusServiceMissing);
    ExpectMessages({{"error", {"Unable to activate panel DRAWFUNCS!"}}});
    EXPECT_EQ(host->panels().LastOpened(), nullptr);
    // The drawing functions are still withdrawn here, yet the message is about the panel service,
    // which shows that it is asked for first. Messages add up, so this attempt's entry has index
    // 1.
    host->Withdraw(ServicePanels);
    EXPECT_EQ(RunInterface("ShaderInterface", Server, instance), StatusServiceMissing);
    EXPECT_EQ(host->messages[1].lines,
              (std::vector<std::string>{"Unable to activate global LWPanelServices",
                                        "     please add plugin lwpanels.p"}));
}
