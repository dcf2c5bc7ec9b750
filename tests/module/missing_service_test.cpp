// Every row of the server table run with each host service withdrawn in turn: the activation
// status, the messages shown, and what is left of the instance, sample, frame, query or file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "support/handler_cycle.h"
#include "support/test_host.h"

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

// One handler server: the records its instance loads, the services without which its evaluate
// or process must leave the sample, frame, query or motion untouched, and how it behaves
// otherwise. The named setters give the cases that differ from the usual.
struct HandlerCase {
    const char *className;
    const char *server;
    std::vector<std::string> records;
    std::set<std::string> needs;
    bool versionTwoOnly = false;       // refuses activation version 3
    bool repeatable = true;            // false: module-wide random state makes two runs differ
    const char *preparedBy = nullptr;  // a shader of this name whose cycle runs first
    // Services whose absence leaves the outcome open (only: no crash, nothing shown).
    std::set<std::string> open = {};

    HandlerCase VersionTwoOnly() const {
        HandlerCase c = *this;
        c.versionTwoOnly = true;
        return c;
    }
    HandlerCase Unrepeatable() const {
        HandlerCase c = *this;
        c.repeatable = false;
        return c;
    }
    HandlerCase PreparedBy(const char *shader) const {
        HandlerCase c = *this;
        c.preparedBy = shader;
        return c;
    }
    HandlerCase OpenWithout(std::set<std::string> services) const {
        HandlerCase c = *this;
        c.open = std::move(services);
        return c;
    }
};

// Replacement files that exist: drop001.lwo and drop002.lwo.
const std::string ReplaceFolder = std::string(GLIMMER_TEST_DATA) + "/replace/";

// The pencil passes share a block that the surface pass creates.
constexpr char PencilShader[] = "Glimmerkit_PencilShader";

const HandlerCase HandlerCases[] = {
    // x = 40 looped over 1 ... 2: (40 mod 2) + 1 = 1.
    {"ObjReplacementHandler",
     "Glimmerkit_ObjectReplace",
     {ReplaceFolder, "drop", ".lwo", "Box", "0 3 1 2"},
     Items},
    {"ImageFilterHandler", "Glimmerkit_Brightness/Contrast", {"Box", "", "0 0 0 0"}, Items},
    HandlerCase{"ImageFilterHandler", "Glimmerkit_VideoLines", {}, None}.VersionTwoOnly(),
    HandlerCase{"ImageFilterHandler", "Glimmerkit_VideoNoise", {"", "0 0 50"}, Items}
        .Unrepeatable(),
    {"ShaderHandler", "Glimmerkit_RoderOr", {}, Items},
    {"ShaderHandler",
     "Glimmerkit_FTSView",
     {std::string("Box\n0")},
     {ServiceItemInfo, ServiceSceneInfo}},
    {"ShaderHandler", "Glimmerkit_Fresnel", {}, None},
    {"ShaderHandler", "Glimmerkit_QTVRPanorama", {}, {ServiceItemInfo, ServiceSceneInfo}},
    HandlerCase{"ShaderHandler", "Glimmerkit_SoftReflections", {}, Items}.Unrepeatable(),
    {"ItemMotionHandler", "Glimmerkit_ParentObject", {"Box"}, Items},
    HandlerCase{"ShaderHandler", "Glimmerkit_ShadowBlend", {}, Items}.VersionTwoOnly(),
    // Without the scene info the frame size is unknown; the block is still used within bounds.
    HandlerCase{"ShaderHandler", PencilShader, {}, {ServiceItemInfo, ServiceRenderMemory}}
        .OpenWithout({ServiceSceneInfo}),
    HandlerCase{"ImageFilterHandler", PencilShader, {}, {ServiceRenderMemory}}
        .VersionTwoOnly()
        .PreparedBy(PencilShader),
    HandlerCase{
        "ShaderHandler", "Glimmerkit_PencilProtection", {}, {ServiceItemInfo, ServiceRenderMemory}}
        .PreparedBy(PencilShader)
        .OpenWithout({ServiceSceneInfo}),
    {"ShaderHandler", "Glimmerkit_Lighter", {}, {ServiceItemInfo, ServiceLightInfo}},
    {"ShaderHandler", "Glimmerkit_RoderOr_Alpha", {}, Items},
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

    // "class server", to name a case in failure messages.
    static std::string Named(const char *className, const char *server) {
        return std::string(className) + " " + server;
    }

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
    std::set<std::string> handlers;
    for (const HandlerCase &c : HandlerCases) handlers.insert(Named(c.className, c.server));
    EXPECT_EQ(handlers.size(), std::size(HandlerCases));
    for (const ServerRow &row : module.rows()) {
        EXPECT_EQ(handlers.count(row.className + " " + row.serverName),
                  HandlerClassNamed(row.className) ? 1u : 0u)
            << row.row;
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
                const ServerRow &row = Row(c.className, c.server);
                EXPECT_EQ(row.activate(version, HostContext::Global, &record, nullptr), expected)
                    << Named(c.className, c.server) << " v" << version << " without " << service;
                EXPECT_EQ(record.create != nullptr, expected == 0)
                    << Named(c.className, c.server) << " v" << version;
            }
            EXPECT_TRUE(host->messages.empty()) << Named(c.className, c.server);
        }
    }
}

TEST_F(MissingService, HandlersLeaveTheirWorkUntouchedWithoutWhatTheyNeed) {
    for (const HandlerCase &c : HandlerCases) {
        const std::string name = Named(c.className, c.server);
        const Handler handler(module, Row(c.className, c.server));
        // A fresh host, the preparing row's cycle, then this row's with the service withdrawn
        // once the instance is loaded.
        const auto run = [&](const std::string &service, CycleOutcome *untouched) {
            FreshHost("");
            if (c.preparedBy) RunHandlerCycle(HandlerOf("ShaderHandler", c.preparedBy), {});
            if (untouched) *untouched = Untouched(handler);
            return RunHandlerCycle(handler, c.records, [&] {
                if (!service.empty()) host->Withdraw(service);
            });
        };
        CycleOutcome untouchedOutcome;
        const CycleOutcome baseline = run("", &untouchedOutcome);
        ASSERT_TRUE(baseline.created) << name;
        const std::vector<double> untouched = Produced(untouchedOutcome);
        // The row's records give it work to do, so that "untouched" means something.
        if (!c.needs.empty()) {
            EXPECT_NE(Produced(baseline), untouched) << name << " does nothing";
        }
        for (const std::string &service : HostContext::ServiceNames()) {
            const CycleOutcome outcome = run(service, nullptr);
            if (c.open.count(service)) {
                // Only that it ran and showed nothing.
            } else if (c.needs.count(service)) {
                EXPECT_EQ(Produced(outcome), untouched) << name << " without " << service;
            } else if (c.repeatable) {
                EXPECT_EQ(Produced(outcome), Produced(baseline)) << name << " without " << service;
            } else {
                EXPECT_NE(Produced(outcome), untouched) << name << " without " << service;
            }
            EXPECT_TRUE(host->messages.empty()) << name << " without " << service;
        }
    }
}

TEST_F(MissingService, ParentObjectNeitherReadsNorWritesWithoutItemInfo) {
    FreshHost(ServiceItemInfo);
    const Handler handler = HandlerOf("ItemMotionHandler", "Glimmerkit_ParentObject");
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
        const char *className;
        const char *server;
        std::vector<std::string> records;  // of the paired handler
        std::set<std::string> needs;       // beyond "Info Messages" and "LWPanelServices"
        bool shortPanelsLine = false;      // the second line without its five blanks

        InterfaceCase WithShortPanelsLine() const {
            InterfaceCase c = *this;
            c.shortPanelsLine = true;
            return c;
        }
    };
    const InterfaceCase cases[] = {
        {"ObjReplacementInterface",
         "Glimmerkit_ObjectReplace",
         {"C:\\obj\\", "drop", ".lwo", "Box", "0 3 0 0"},
         None},
        {"ImageFilterInterface",
         "Glimmerkit_Brightness/Contrast",
         {"Box", "", "0 0 0 0"},
         {DrawFuncsName}},
        {"ImageFilterInterface", "Glimmerkit_VideoLines", {}, None},
        {"ImageFilterInterface", "Glimmerkit_VideoNoise", {}, {DrawFuncsName}},
        {"ShaderInterface", "Glimmerkit_FTSView", {std::string("Box\n1")}, {DrawFuncsName}},
        {"ShaderInterface", "Glimmerkit_Fresnel", {}, None},
        {"ShaderInterface", "Glimmerkit_SoftReflections", {}, None},
        {"ItemMotionInterface", "Glimmerkit_ParentObject", {"Box"}, None},
        InterfaceCase{"ShaderInterface", "Glimmerkit_ShadowBlend", {}, None}.WithShortPanelsLine(),
        {"ShaderInterface", PencilShader, {}, None},
        {"ImageFilterInterface", PencilShader, {}, None},
        {"ShaderInterface", "Glimmerkit_Lighter", {}, {ServiceFileRequest}},
    };
    for (const InterfaceCase &c : cases) {
        const std::string handlerClass = HandlerClassOf(c.className);
        for (const std::string &service : HostContext::ServiceNames()) {
            for (bool cancel : {true, false}) {
                FreshHost(service);
                const Handler handler = HandlerOf(handlerClass, c.server);
                Instance instance = handler.Create();
                OwnedInstance owned(handler, instance);
                handler.Load(instance, c.records);
                const std::vector<std::string> before = handler.Save(instance);
                host->panels().script =
                    cancel ? std::vector<PanelAction>{Cancel()} : std::vector<PanelAction>{};
                const std::int32_t status =
                    Row(c.className, c.server).activate(3, HostContext::Global, instance, nullptr);
                const std::string what = Named(c.className, c.server) + " without " + service;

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
                ExpectMessages(expected, what);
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
        const char *server;                    // a LayoutGeneric server
        std::set<std::string> refusedWithout;  // status 2 without these (and no panel)
        std::string output;                    // the file the command writes, if any
        std::vector<std::string> doneMessage;  // the information shown at the end
    };
    constexpr char AboutBox[] = "Glimmerkit_AboutBox";
    const GenericCase cases[] = {
        // The measurers' slider range comes from the scene info.
        {"Glimmerkit_ObjectDistance", {ServiceMessages, ServicePanels, ServiceSceneInfo}, "", {}},
        {"Glimmerkit_CameraDistance", {ServiceMessages, ServicePanels, ServiceSceneInfo}, "", {}},
        {"Glimmerkit_LightDistance", {ServiceMessages, ServicePanels, ServiceSceneInfo}, "", {}},
        {"Glimmerkit_VistaScriptWrite",
         {ServiceItemInfo, ServiceSceneInfo},
         written,
         {"File written successfully."}},
        {"Glimmerkit_VistaScriptRead",
         {ServiceFileRequest, ServiceMessages},
         motion,
         {"Translation successful!  Output file:", motion}},
        {AboutBox, {ServiceMessages, ServicePanels, ServiceFileRequest}, "", {}},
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
                Row("LayoutGeneric", c.server).activate(3, HostContext::Global, nullptr, nullptr);
            const std::string what = std::string(c.server) + " without " + service;

            const bool refused = c.refusedWithout.count(service) > 0;
            EXPECT_EQ(status, refused ? StatusServiceMissing : StatusOk) << what;
            std::vector<HostMessage> expected;
            if (refused && service == ServicePanels) {
                expected.push_back({"error", {PanelsMissing[0], PanelsMissing[1]}});
            } else if (refused && service == ServiceFileRequest &&
                       std::string(c.server) == AboutBox) {
                expected.push_back({"error", {"Unable to activate file requestor"}});
            } else if (!refused && !c.doneMessage.empty() && service != ServiceMessages) {
                expected.push_back({"info", c.doneMessage});
            }
            ExpectMessages(expected, what);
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
