// Every row of the server table run with each host service withdrawn in turn: the activation
// status, the messages shown, and what is left of the instance, sample, frame, query or file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "handler_cycle.h"
#include "test_host.h"

namespace fs = std::filesystem;

namespace {
const char *const PanelsMissing[] = {"Unable to activate global LWPanelServices",
                                     "     please add plugin lwpanels.p"};

// Box sits at x = 40 so that a control object's position moves the tools' values; rays that
// the shaders cast bring back the red background.
constexpr char MatrixScene[] = R"({
  "scene": {"firstFrame": 0, "lastFrame": 2, "fps": 30, "width": 8, "height": 6,
            "background": [0.9, 0.1, 0.2]},
  "objects": [{"name": "Box", "position": [40, 2, 3]}, {"name": "Ball", "position": [-2, 0, 5]}],
  "lights": [{"name": "Light", "type": "distant", "rotation": [30, 20, 0]}],
  "cameras": [{"name": "Camera", "position": [0, 1, -6]}]
})";

const std::set<std::string> None;
const std::set<std::string> Items{ServiceItemInfo};

// One handler row: the records its instance loads, the services without which its evaluate or
// process must leave the sample, frame, query or motion untouched, and whether two runs give
// the same result (module-wide random state makes some differ).
struct HandlerCase {
    int row;
    std::vector<std::string> records;
    std::set<std::string> needs;
    bool versionTwoOnly = false;
    bool repeatable = true;
    int preparedBy = -1;  // a row whose cycle runs first (the pencil passes share a block)
    // Services whose absence leaves the outcome open (only: no crash, nothing shown).
    std::set<std::string> open = {};
};

// Replacement files that exist: drop001.lwo and drop002.lwo.
const std::string ReplaceFolder = std::string(GLIMMER_TEST_DATA) + "/replace/";

const HandlerCase HandlerCases[] = {
    // x = 40 looped over 1 ... 2: (40 mod 2) + 1 = 1.
    {0, {ReplaceFolder, "drop", ".lwo", "Box", "0 3 1 2"}, Items},
    {2, {"Box", "", "0 0 0 0"}, Items},
    {4, {}, None, true},
    {6, {"", "0 0 50"}, Items, false, false},
    {11, {}, Items},
    {12, {std::string("Box\n0")}, {ServiceItemInfo, ServiceSceneInfo}},
    {14, {}, None},
    {16, {}, {ServiceItemInfo, ServiceSceneInfo}},
    {17, {}, Items, false, false},
    {21, {"Box"}, Items},
    {23, {}, Items, true},
    // Without the scene info the frame size is unknown; the block is still used within bounds.
    {25, {}, {ServiceItemInfo, ServiceRenderMemory}, false, true, -1, {ServiceSceneInfo}},
    {27, {}, {ServiceRenderMemory}, true, true, 25},
    {29, {}, {ServiceItemInfo, ServiceRenderMemory}, false, true, 25, {ServiceSceneInfo}},
    {30, {}, {ServiceItemInfo, ServiceLightInfo}},
    {32, {}, Items},
};

std::vector<double> SampleValues(const ShadingSample &s) {
    std::vector<double> values{double(s.pixelX), double(s.pixelY), s.cosine,
                               s.luminosity,     s.diffuse,        s.specular,
                               s.mirror,         s.transparency,   s.roughness};
    for (int i = 0; i < 3; ++i) {
        for (double v : {s.worldPosition[i], s.raySource[i], s.normal[i], s.color[i]}) {
            values.push_back(v);
        }
    }
    return values;
}

// What a cycle produced, as one comparable list: the sample or frame or query or motion.
std::vector<double> Produced(const CycleOutcome &outcome) {
    std::vector<double> values = SampleValues(outcome.sample);
    values.insert(values.end(), outcome.frame.pixels.begin(), outcome.frame.pixels.end());
    values.push_back(outcome.replacement ? 1.0 : 0.0);
    for (const Vec3 &v : {outcome.motion.position, outcome.motion.rotation, outcome.motion.scale}) {
        values.insert(values.end(), v.begin(), v.end());
    }
    values.push_back(double(outcome.renderMemory));
    return values;
}

class MissingService : public HostTest {
protected:
    // A fresh host over the matrix scene with one service withdrawn ("" for none).
    void FreshHost(const std::string &withdrawn) {
        host.reset();
        host = std::make_unique<HostContext>(Scene::FromJson(MatrixScene));
        host->quietMessages = true;
        if (!withdrawn.empty()) {
            ASSERT_TRUE(host->Withdraw(withdrawn)) << withdrawn;
        }
    }

    const ServerRow &At(int row) const { return module.rows().at(row); }

    // What a cycle leaves when the handler cannot work: its inputs as they came in.
    CycleOutcome Untouched(const Handler &handler) {
        CycleOutcome untouched;
        untouched.renderMemory = RenderMemoryChecksum(*host);
        switch (handler.kind()) {
            case HandlerClass::Shader:
                untouched.sample = SampleFromJson(CycleSampleJson, host->scene);
                break;
            case HandlerClass::ImageFilter: untouched.frame = CycleFrame(host->scene); break;
            case HandlerClass::ObjReplacement: break;
            case HandlerClass::ItemMotion: {
                const ItemId box = host->scene.FindByName(ItemKindObject, "Box")->id;
                untouched.motion.position = host->scene.Parameter(box, ItemParamPosition, 0.0);
                break;
            }
        }
        return untouched;
    }
};
}  // namespace

TEST_F(MissingService, TheCasesCoverEveryRow) {
    ASSERT_EQ(module.rows().size(), 34u);
    std::set<int> handlers;
    for (const HandlerCase &c : HandlerCases) handlers.insert(c.row);
    for (const ServerRow &row : module.rows()) {
        EXPECT_EQ(handlers.count(row.row), HandlerClassNamed(row.className) ? 1u : 0u) << row.row;
    }
}

TEST_F(MissingService, HandlerActivationTakesItsVersionsWhateverIsWithdrawn) {
    for (const HandlerCase &c : HandlerCases) {
        for (const std::string &service : HostContext::ServiceNames()) {
            FreshHost(service);
            for (std::int32_t version : {1, 2, 3}) {
                ShaderHandler record{};  // the largest record: room for every class's slots
                const std::int32_t expected =
                    version == 1 || (version == 3 && c.versionTwoOnly) ? 1 : 0;
                EXPECT_EQ(At(c.row).activate(version, HostContext::Global, &record, nullptr),
                          expected)
                    << c.row << " v" << version << " without " << service;
                EXPECT_EQ(record.create != nullptr, expected == 0) << c.row << " v" << version;
            }
            EXPECT_TRUE(host->messages.empty()) << c.row;
        }
    }
}

TEST_F(MissingService, HandlersLeaveTheirWorkUntouchedWithoutWhatTheyNeed) {
    for (const HandlerCase &c : HandlerCases) {
        const Handler handler(module, At(c.row));
        // A fresh host, the preparing row's cycle, then this row's with the service withdrawn
        // once the instance is loaded.
        const auto run = [&](const std::string &service, CycleOutcome *untouched) {
            FreshHost("");
            if (c.preparedBy >= 0) RunHandlerCycle(Handler(module, At(c.preparedBy)), {});
            if (untouched) *untouched = Untouched(handler);
            return RunHandlerCycle(handler, c.records, [&] {
                if (!service.empty()) host->Withdraw(service);
            });
        };
        CycleOutcome untouchedOutcome;
        const CycleOutcome baseline = run("", &untouchedOutcome);
        ASSERT_TRUE(baseline.created) << c.row;
        const std::vector<double> untouched = Produced(untouchedOutcome);
        // The row's records give it work to do, so that "untouched" means something.
        if (!c.needs.empty()) {
            EXPECT_NE(Produced(baseline), untouched) << "row " << c.row << " does nothing";
        }
        for (const std::string &service : HostContext::ServiceNames()) {
            const CycleOutcome outcome = run(service, nullptr);
            if (c.open.count(service)) {
                // Only that it ran and showed nothing.
            } else if (c.needs.count(service)) {
                EXPECT_EQ(Produced(outcome), untouched) << c.row << " without " << service;
            } else if (c.repeatable) {
                EXPECT_EQ(Produced(outcome), Produced(baseline)) << c.row << " without " << service;
            } else {
                EXPECT_NE(Produced(outcome), untouched) << c.row << " without " << service;
            }
            EXPECT_TRUE(host->messages.empty()) << c.row << " without " << service;
        }
    }
}

TEST_F(MissingService, ParentObjectNeitherReadsNorWritesWithoutItemInfo) {
    FreshHost(ServiceItemInfo);
    const Handler handler(module, At(21));
    Instance instance = handler.Create();
    OwnedInstance owned(handler, instance);
    handler.Load(instance, {"Box"});
    EXPECT_TRUE(handler.Save(instance).empty());
    // Offered again: the load took nothing, so the name is still empty.
    FreshHost("");
    EXPECT_EQ(handler.Save(instance), std::vector<std::string>{""});
}

TEST_F(MissingService, InterfacesReportAndLeaveTheInstanceAsItWas) {
    struct InterfaceCase {
        int row;
        std::vector<std::string> records;  // of the paired handler
        std::set<std::string> needs;       // beyond "Info Messages" and "LWPanelServices"
        bool shortPanelsLine = false;      // the second line without its five blanks
    };
    const InterfaceCase cases[] = {
        {1, {"C:\\obj\\", "drop", ".lwo", "Box", "0 3 0 0"}, None},
        {3, {"Box", "", "0 0 0 0"}, {DrawFuncsName}},
        {5, {}, None},
        {7, {}, {DrawFuncsName}},
        {13, {std::string("Box\n1")}, {DrawFuncsName}},
        {15, {}, None},
        {18, {}, None},
        {22, {"Box"}, None},
        {24, {}, None, true},
        {26, {}, None},
        {28, {}, None},
        {31, {}, {ServiceFileRequest}},
    };
    for (const InterfaceCase &c : cases) {
        const int handlerRow = c.row - 1;  // each interface follows its handler
        for (const std::string &service : HostContext::ServiceNames()) {
            for (bool cancel : {true, false}) {
                FreshHost(service);
                const Handler handler(module, At(handlerRow));
                Instance instance = handler.Create();
                OwnedInstance owned(handler, instance);
                handler.Load(instance, c.records);
                const std::vector<std::string> before = handler.Save(instance);
                host->panels().script =
                    cancel ? std::vector<PanelAction>{Cancel()} : std::vector<PanelAction>{};
                const std::int32_t status =
                    At(c.row).activate(3, HostContext::Global, instance, nullptr);
                const std::string what = std::to_string(c.row) + " without " + service;

                std::vector<HostMessage> expected;
                if (service == ServicePanels) {
                    expected.push_back({"error", {PanelsMissing[0], PanelsMissing[1]}});
                    if (c.shortPanelsLine) expected[0].lines[1] = "please add plugin lwpanels.p";
                } else if (service == DrawFuncsName && c.needs.count(service)) {
                    expected.push_back({"error", {"Unable to activate panel DRAWFUNCS!"}});
                } else if (service == ServiceFileRequest && c.needs.count(service)) {
                    expected.push_back({"error", {"Unable to activate file requestor"}});
                }
                const bool refused = service == ServiceMessages || !expected.empty();
                EXPECT_EQ(status, refused ? StatusServiceMissing : StatusOk) << what;
                ASSERT_EQ(host->messages.size(), expected.size()) << what;
                for (std::size_t i = 0; i < expected.size(); ++i) {
                    EXPECT_EQ(host->messages[i].kind, expected[i].kind) << what;
                    EXPECT_EQ(host->messages[i].lines, expected[i].lines) << what;
                }
                if (refused) {
                    EXPECT_TRUE(host->panels().panels.empty()) << what;
                }
                if (refused || cancel) {
                    EXPECT_EQ(handler.Save(instance), before) << what;
                }
            }
        }
    }
}

TEST_F(MissingService, GenericCommandsReportAndLeaveNoFilesBehind) {
    const fs::path dir = fs::temp_directory_path() / "glimmer_missing_service";
    fs::create_directories(dir);
    const std::string scene = (dir / "matrix.lws").string();
    const std::string script = (dir / "flight.scr").string();
    const std::string written = (dir / "matrix.scr").string();
    const std::string motion = (dir / "flight.mot").string();
    const std::string scriptText =
        "Vista Script File\r\n\tCameraX,\tCameraY,\tCameraZ,\tBank,\tHeading,\tPitch,\t"
        "(delta)\r\n";

    struct GenericCase {
        int row;
        std::set<std::string> refusedWithout;  // status 2 without these (and no panel)
        std::string output;                    // the file the command writes, if any
        std::vector<std::string> doneMessage;  // the information shown at the end
    };
    const GenericCase cases[] = {
        // The measurers' slider range comes from the scene info.
        {8, {ServiceMessages, ServicePanels, ServiceSceneInfo}, "", {}},
        {9, {ServiceMessages, ServicePanels, ServiceSceneInfo}, "", {}},
        {10, {ServiceMessages, ServicePanels, ServiceSceneInfo}, "", {}},
        {19, {ServiceItemInfo, ServiceSceneInfo}, written, {"File written successfully."}},
        {20,
         {ServiceFileRequest, ServiceMessages},
         motion,
         {"Translation successful!  Output file:", motion}},
        {33, {ServiceMessages, ServicePanels, ServiceFileRequest}, "", {}},
    };
    for (const GenericCase &c : cases) {
        for (const std::string &service : HostContext::ServiceNames()) {
            FreshHost(service);
            host->scene.settings.filename = scene;
            host->fileChoices = {script};
            host->panels().script = {Cancel()};
            std::ofstream(script, std::ios::binary) << scriptText;
            std::remove(written.c_str());
            std::remove(motion.c_str());
            const std::int32_t status =
                At(c.row).activate(3, HostContext::Global, nullptr, nullptr);
            const std::string what = std::to_string(c.row) + " without " + service;

            const bool refused = c.refusedWithout.count(service) > 0;
            EXPECT_EQ(status, refused ? StatusServiceMissing : StatusOk) << what;
            std::vector<HostMessage> expected;
            if (refused && service == ServicePanels) {
                expected.push_back({"error", {PanelsMissing[0], PanelsMissing[1]}});
            } else if (refused && service == ServiceFileRequest && c.row == 33) {
                expected.push_back({"error", {"Unable to activate file requestor"}});
            } else if (!refused && !c.doneMessage.empty() && service != ServiceMessages) {
                expected.push_back({"info", c.doneMessage});
            }
            ASSERT_EQ(host->messages.size(), expected.size()) << what;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(host->messages[i].kind, expected[i].kind) << what;
                EXPECT_EQ(host->messages[i].lines, expected[i].lines) << what;
            }
            if (refused) {
                EXPECT_TRUE(host->panels().panels.empty()) << what;
            }
            if (!c.output.empty()) {
                EXPECT_EQ(fs::exists(c.output), !refused) << what;
            }
        }
    }
    fs::remove_all(dir);
}
