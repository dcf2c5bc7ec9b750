// The host session: tools set by the labels of their own panels take the records that the
// panel, played with those values and accepted, saves.
#include "standin/services/host_session.h"

#include <gtest/gtest.h>

#include <string>

namespace {
HostSession SessionOver(const std::string &sceneJson) {
    return HostSession(LoadedModule::Open(GLIMMER_MODULE_FILE), Scene::FromJson(sceneJson));
}

// A scene of one object whose surface has one shader: server, records and settings as given.
std::string OneShader(const std::string &tool) {
    return R"({"objects": [{"name": "Ball", "mesh": {"primitive": "sphere"},
                            "surfaces": [{"name": "Default", "shaders": [)" +
           tool + "]}]}]}";
}

const std::vector<std::string> &ShaderRecords(const HostSession &session) {
    return session.host().scene.Items(ItemKindObject)[0].surfaces[0].shaders[0].records;
}
}  // namespace

// Fresnel's record lists glancing value, face-on value, then its other settings: the panel's
// glancing value set to 60 over a record of 100 changes that number only.
TEST(HostSession, SettingsByLabelMakeTheToolsRecords) {
    HostSession session = SessionOver(OneShader(R"json({"server": "Glimmerkit_Fresnel",
        "records": ["100 20 0 0 0 0 4 0 100"], "settings": {"Glancing value (%)": 60}})json"));
    session.ApplySettings();
    EXPECT_EQ(ShaderRecords(session), std::vector<std::string>{"60 20 0 0 0 0 4 0 100"});
    EXPECT_TRUE(
        session.host().scene.Items(ItemKindObject)[0].surfaces[0].shaders[0].settings.empty());
    EXPECT_TRUE(session.host().panels().panels.empty());  // none left for the user's work

    // The same values by a label as the panel shows it and in its loose form, over the same
    // record, give the same records.
    HostSession loose = SessionOver(OneShader(R"({"server": "Glimmerkit_Fresnel",
        "records": ["100 20 0 0 0 0 4 0 100"], "settings": {"glancing value": "60"}})"));
    loose.ApplySettings();
    EXPECT_EQ(ShaderRecords(loose), ShaderRecords(session));
}

// Settings that cannot be played are refused with the tool's place: an unknown label (with the
// panel's labels), a value out of a control's kind, and a tool without a panel.
TEST(HostSession, SettingsThatCannotBePlayedNameTheTool) {
    const std::string place = "objects[0].surfaces[0].shaders[0].settings: ";
    const struct {
        std::string tool, says;
    } cases[] = {
        {R"({"server": "Glimmerkit_Fresnel", "settings": {"Glancing": 1, "Nope": 2}})",
         "Glancing value (%)"},
        {R"json({"server": "Glimmerkit_Fresnel", "settings": {"Glancing value (%)": "lots"}})json",
         "\"lots\" is not a value for the"},
        {R"({"server": "Glimmerkit_RoderOr", "settings": {"Anything": 1}})",
         "Glimmerkit_RoderOr has no settings panel; give its \"records\""},
    };
    for (const auto &c : cases) {
        HostSession session = SessionOver(OneShader(c.tool));
        try {
            session.ApplySettings();
            ADD_FAILURE() << c.tool;
        } catch (const HostError &e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind(place, 0), 0u) << message;
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
        }
    }
}

// Records the tool reads only partly give a warning that names the tool's place and shows
// the settings it took (Fresnel's defaults are "0 100 0 0 0 0 0 0 100": glancing value 0,
// normalized value 100); records it keeps as given, to the six digits it stores, give none.
TEST(HostSession, RecordsReadOnlyPartlyGiveAWarning) {
    const std::string shader =
        "objects[0].surfaces[0].shaders[0]: Glimmerkit_Fresnel read its "
        "records only partly (";
    const struct {
        std::string scene;
        std::string warning;  // "" for none; else its start, then a part of it
        std::string says;
    } cases[] = {
        {OneShader(R"({"server": "Glimmerkit_Fresnel", "records": ["100 20 0 0 0 0 4 0 100"]})"),
         "", ""},
        {OneShader(R"({"server": "Glimmerkit_Fresnel",
                       "records": ["1e-7 20.0000001 0 0 0 0 4 0 100"]})"),
         "", ""},
        // The pencil shader keeps the colour byte 0x14 given as "#14" as the byte itself.
        {OneShader(R"({"server": "Glimmerkit_PencilShader",
                       "records": ["0.7 0 0 0 1 0 0 0 #14 #14 #5A 0 #00 #00 #00 0 #3C #28 #78 #00 #00 #00"]})"),
         "", ""},
        {OneShader(R"({"server": "Glimmerkit_Fresnel", "records": ["a b c"]})"),
         shader + "record 1 \"a b c\" became \"0 100 0 0 0 0 0 0 100\")",
         "Glancing value (%) = 0, Normalized value (%) = 100"},
        {OneShader(R"({"server": "Glimmerkit_Fresnel", "records": ["100 20 x 0 0 0 4 0 100"]})"),
         shader + "record 1 \"100 20 x 0 0 0 4 0 100\" became \"100 20 0 0 0 0 0 0 100\")",
         "Glancing value (%) = 100, Normalized value (%) = 20"},
        {OneShader(R"({"server": "Glimmerkit_Fresnel", "records": ["0 100 0 0 0 0 0 0 100 7"]})"),
         shader + "record 1", ""},
        // A tool without a panel shows the records it keeps: RoderOr keeps none.
        {OneShader(R"({"server": "Glimmerkit_RoderOr", "records": ["1"]})"),
         "objects[0].surfaces[0].shaders[0]: Glimmerkit_RoderOr read its records only partly "
         "(record 1 \"1\" became \"\")",
         "it took: no records (it stores none)"},
        {R"({"filters": [{"server": "Glimmerkit_Brightness/Contrast", "records": ["0 0 20 40"]}]})",
         "filters[0]: Glimmerkit_Brightness/Contrast read its records only partly (it reads 3 "
         "records, 1 given)",
         "Brightness control object = (none)"},
    };
    for (const auto &c : cases) {
        HostSession session = SessionOver(c.scene);
        const std::vector<std::string> warnings = session.ApplySettings();
        if (c.warning.empty()) {
            EXPECT_TRUE(warnings.empty()) << c.scene << "\n" << warnings.front();
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u) << c.scene;
        EXPECT_EQ(warnings[0].rfind(c.warning, 0), 0u) << warnings[0];
        EXPECT_NE(warnings[0].find(c.says), std::string::npos) << warnings[0];
    }
}
