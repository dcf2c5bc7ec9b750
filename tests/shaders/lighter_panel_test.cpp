/*
 * Drives the Glimmerkit_Lighter panel with scripts of actions and checks the controls, the saved
 * record and the configuration files. Opening copies the instance into the controls, and accepting
 * writes them back, while cancelling leaves the instance alone. The Load and Save buttons exchange
 * the controls with a file and do not touch the instance. Record and file share one text format,
 * apart from the CR LF line ends that Save writes. The preview settings belong to neither and are
 * kept in LighterPreview() for later panels.
 */
#include "shaders/lighter_panel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/test_host.h"

namespace {

constexpr char Server[] = "Glimmerkit_Lighter";
// A row is phase, contrast, scale, transmittance, specular, glossiness, the over-brightness and
// custom specular colour switches, and three colour channels. The tag and the exclusion follow,
// each ended by a line feed; both are empty here.
const std::string FreshRow = "0 0 100 0 0 64 0 0 255 255 255 \n\n";
// The head is the custom ambient switch, the ambient colour and its intensity. Then come the rows
// for light 1, light 2 and the default, with one space between them.
const std::string FreshRecord = "0 255 255 255 25 " + FreshRow + " " + FreshRow + " " + FreshRow;

// Opened in binary so that carriage returns reach the comparison on any platform. A file that
// cannot be opened gives an empty string.
std::string Bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class LighterPanel : public HostTest {
protected:
    Handler shader = HandlerOf("ShaderHandler", Server);
    Instance instance = shader.Create();
    // Members are initialised in the order they are declared, so this one has to stay below the
    // shader and the instance it is built from.
    OwnedInstance owned{shader, instance};

    // A script without Cancel ends in accepting the panel, so even an empty script writes the
    // controls back to the instance.
    std::int32_t Open(std::vector<PanelAction> script = {}) {
        return RunInterface("ShaderInterface", Server, instance, std::move(script));
    }
    std::string Saved() const { return shader.Save(instance).at(0); }
    // Valid only after a panel has been opened, because the pointer is dereferenced unchecked.
    const PanelState &Panel() const { return *host->panels().LastOpened(); }
    // Labels repeat from row to row, and a suffix picks one of them: "Scale:[3]" is the third
    // Scale, in the default row. An unknown label throws, which fails the test with the label in
    // its message.
    const ControlState &Control(const std::string &label) const {
        ControlState *c = const_cast<PanelState &>(Panel()).Find(label);
        if (!c) throw std::runtime_error("no control " + label);
        return *c;
    }
    std::string Path(const std::string &name) const { return testing::TempDir() + name; }
};

}  // namespace

TEST_F(LighterPanel, ControlsInOrderAtTheirPlaces) {
    ASSERT_EQ(Open(), StatusOk);
    const PanelState &panel = Panel();
    EXPECT_EQ(panel.title, "Glimmerkit - Lighter");
    // Right-aligned controls end their labels at the column.
    const auto right = [](std::int32_t column, const char *label) {
        return column - TextWidth(label);
    };
    // The rows share one layout, 120 apart, with bases at y 10, 130 and 250. The colour sits 45
    // below the base and the check boxes 70 below, so the default row has them at 295 and 320.
    const struct {
        const char *type, *label;
        std::int32_t x, y;
    } expected[] = {
        {ControlTypeEdit, "Light 1 Tag:", right(100, "Light 1 Tag:"), 10},
        {ControlTypeFloat, "Phase:", right(350, "Phase:"), 10},
        {ControlTypeFloat, "Contrast:", right(500, "Contrast:"), 10},
        {ControlTypeFloat, "Transmittance:", right(100, "Transmittance:"), 30},
        {ControlTypeFloat, "Scale:", right(215, "Scale:"), 30},
        {ControlTypeFloat, "Specular:", right(350, "Specular:"), 30},
        {ControlTypeNumber, "Glossiness:", right(500, "Glossiness:"), 30},
        {ControlTypeRgb, "Custom Specular Color:", 10, 55},
        {ControlTypeBool, "Prevent over-brightness", 225, 80},
        {ControlTypeBool, "Use Custom Specular Color", 10, 80},
        {ControlTypeEdit, "Exclude: ", 400, 80},
        {ControlTypeEdit, "Light 2 Tag:", right(100, "Light 2 Tag:"), 130},
        {ControlTypeFloat, "Phase:", right(350, "Phase:"), 130},
        {ControlTypeFloat, "Contrast:", right(500, "Contrast:"), 130},
        {ControlTypeFloat, "Transmittance:", right(100, "Transmittance:"), 150},
        {ControlTypeFloat, "Scale:", right(215, "Scale:"), 150},
        {ControlTypeFloat, "Specular:", right(350, "Specular:"), 150},
        {ControlTypeNumber, "Glossiness:", right(500, "Glossiness:"), 150},
        {ControlTypeRgb, "Custom Specular Color:", 10, 175},
        {ControlTypeBool, "Prevent over-brightness", 225, 200},
        {ControlTypeBool, "Use Custom Specular Color", 10, 200},
        {ControlTypeEdit, "Exclude: ", 400, 200},
        // The default row: no tag, specular or glossiness; phase and contrast one line down.
        {ControlTypeFloat, "Phase:", right(350, "Phase:"), 270},
        {ControlTypeFloat, "Contrast:", right(500, "Contrast:"), 270},
        {ControlTypeFloat, "Transmittance:", right(100, "Transmittance:"), 270},
        {ControlTypeFloat, "Scale:", right(215, "Scale:"), 270},
        {ControlTypeRgb, "Custom Specular Color:", 10, 295},
        {ControlTypeBool, "Prevent over-brightness", 225, 320},
        {ControlTypeBool, "Use Custom Specular Color", 10, 320},
        {ControlTypeEdit, "Exclude: ", 400, 320},
        // Y1 = 320: the ambient colour at Y1 + 50, the intensity below it (row of 20 + gap 10).
        {ControlTypeRgb, "Custom Ambient Color:", 10, 370},
        {ControlTypeFloat, "Ambient intensity:", 10, 400},
        {ControlTypeBool, "Use Custom Ambient Color", 200, 400},
        {ControlTypeButton, "Load", 450, 400},
        {ControlTypeButton, "Save", 500, 400},
        {ControlTypeArea, "Preview:", 10, 430},
        {ControlTypeFloat, "Preview Diffuse:", right(225, "Preview Diffuse:"), 430},
        {ControlTypeFloat, "Preview Specular:", right(225, "Preview Specular:"), 450},
        {ControlTypeRgb, "Preview Color:", right(269, "Preview Color:"), 470},
        {ControlTypeBool, "Checkers", 400, 430},
    };
    // The loop indexes both lists with the same i, so a different count has to stop the test
    // first.
    ASSERT_EQ(panel.controls.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const ControlState &c = *panel.controls[i];
        EXPECT_EQ(c.type, expected[i].type) << i;
        EXPECT_EQ(c.label, expected[i].label) << i;
        EXPECT_EQ(c.x, expected[i].x) << i << " " << c.label;
        EXPECT_EQ(c.y, expected[i].y) << i << " " << c.label;
    }
    // The indices follow the table above: 0 is the first tag, 6 the first glossiness, 10 the first
    // exclusion and 35 the preview area.
    EXPECT_EQ(panel.controls[0]->desc.width, 30);
    EXPECT_EQ(panel.controls[6]->desc.width, 30);
    EXPECT_EQ(panel.controls[10]->desc.width, 15);
    EXPECT_EQ(panel.controls[35]->desc.width, 50);
    EXPECT_EQ(panel.controls[35]->desc.height, 50);

    // Four separating lines across the panel and the default row's heading.
    ASSERT_GE(panel.lines.size(), 4u);
    // The first three lines lie below the three rows, and the last is 3 above the preview controls
    // at 430.
    const std::int32_t ys[] = {120, 240, 360, 427};
    for (int i = 0; i < 4; ++i) {
        const CanvasLine &line = panel.lines[i];
        EXPECT_EQ(line.color, 0x1003);
        EXPECT_EQ(line.x1, 10);
        EXPECT_EQ(line.x2, panel.width - 10);
        EXPECT_EQ(line.y1, ys[i]);
        EXPECT_EQ(line.y2, ys[i]);
    }
    ASSERT_GE(panel.texts.size(), 1u);
    EXPECT_EQ(panel.texts[0].text, "DEFAULT:");
    EXPECT_EQ(panel.texts[0].color, 0x1003);
    EXPECT_EQ(panel.texts[0].x, 40);
    EXPECT_EQ(panel.texts[0].y, 255);
}

TEST_F(LighterPanel, AcceptStoresEveryControlAndCancelNothing) {
    // The first row counts from 1 to 11, so two fields swapped on the way through the panel would
    // show in the saved text.
    const std::string record = "1 10 20 30 40 1 2 3 4 5 6 7 8 9 10 11 Key\nEx\n " + FreshRow +
                               " 5 6 7 8 9 99 0 0 1 2 3 dtag\ndex\n";
    shader.Load(instance, {record});
    ASSERT_EQ(Open({Set("Contrast:[2]", "12.5"), Set("Exclude: [3]", "Back Fill"), Cancel()}),
              StatusOk);
    // The panel showed the instance, including the row order light1, light2, default.
    EXPECT_EQ(Control("Light 1 Tag:").text, "Key");
    // Glossiness is the sixth number of row 1. The Scale checked next is the third number of the
    // default row, 7, and the last ambient channel is 30.
    EXPECT_EQ(Control("Glossiness:[1]").integer, 6);
    EXPECT_EQ(Control("Scale:[3]").number, 7.0);
    EXPECT_EQ(Control("Custom Ambient Color:").rgb[2], 30);
    EXPECT_EQ(Saved(), record);

    // The colour 300,-1,65537 is stored as 300 65535 1: -1 has its low 16 bits all set, and 65537
    // is 65536 + 1. Glossiness -3 becomes 4294967296 - 3 = 4294967293. Controls missing from the
    // script write back the values they were opened with.
    ASSERT_EQ(
        Open({Set("Light 2 Tag:", "Fill light"), Set("Contrast:[2]", "12.5"),
              Set("Prevent over-brightness[3]", "5"), Set("Exclude: [3]", "Back Fill"),
              Set("Custom Specular Color:[1]", "300,-1,65537"), Set("Ambient intensity:", "1e7"),
              Set("Use Custom Ambient Color", "0"), Set("Glossiness:[2]", "-3")}),
        StatusOk);
    // Check boxes keep their integer, colour channels their low 16 bits, glossiness wraps; the
    // default row's tag, specular and glossiness are never shown and stay.
    EXPECT_EQ(Saved(),
              "0 10 20 30 1e+007 1 2 3 4 5 6 7 8 300 65535 1 Key\nEx\n 0 12.5 100 0 0 "
              "4294967293 0 0 255 255 255 Fill light\n\n 5 6 7 8 9 99 5 0 1 2 3 dtag\n"
              "Back Fill\n");
}

TEST_F(LighterPanel, SaveThenLoadReproducesTheRowsAndAmbient) {
    const std::string file = Path("lighter_round_trip.ltr");
    std::remove(file.c_str());
    // One queued name is used up by each request, so Save takes the first and Load the second.
    host->fileChoices = {file, file};
    ASSERT_EQ(Open({Set("Light 1 Tag:", "Key"), Set("Phase:[1]", "45"), Set("Specular:[2]", "12.5"),
                    Set("Exclude: [3]", "Fill"), Set("Custom Ambient Color:", "1,2,3"),
                    Set("Preview Diffuse:", "50"), Press("Save"),
                    // Changed after saving, then loaded back from the file.
                    Set("Light 1 Tag:", "Other"), Set("Phase:[1]", "-1"), Set("Scale:[3]", "7"),
                    Set("Ambient intensity:", "99"), Press("Load"), Cancel()}),
              StatusOk);
    // Save asks for a file to write (">"), Load for one to read ("<").
    ASSERT_EQ(host->fileRequests.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(host->fileRequests[i].title, "Lighter configuration filename");
        EXPECT_EQ(host->fileRequests[i].pattern, i == 0 ? ">*.ltr" : "<*.ltr");
    }
    const std::string row2 = "0 0 100 0 12.5 64 0 0 255 255 255 \r\n\r\n";
    // The file holds what the controls showed when Save was pressed: ambient 1 2 3 and phase 45.
    // The intensity is still 25, since 99 was typed only afterwards.
    EXPECT_EQ(Bytes(file), "0 1 2 3 25 45 0 100 0 0 64 0 0 255 255 255 Key\r\n\r\n " + row2 +
                               " 0 0 100 0 0 64 0 0 255 255 255 \r\nFill\r\n");
    EXPECT_EQ(Control("Light 1 Tag:").text, "Key");
    EXPECT_EQ(Control("Phase:[1]").number, 45.0);
    // Still 100 when the file was written; the 7 typed after saving is overwritten by the Load.
    EXPECT_EQ(Control("Scale:[3]").number, 100.0);
    EXPECT_EQ(Control("Ambient intensity:").number, 25.0);
    EXPECT_EQ(Control("Exclude: [3]").text, "Fill");
    EXPECT_EQ(Control("Preview Diffuse:").number, 50.0);  // not in the file
    // Cancelled: the instance never saw the file.
    EXPECT_EQ(Saved(), FreshRecord);

    // Accepting after a Load takes the file's values.
    host->fileChoices = {file};
    ASSERT_EQ(Open({Press("Load")}), StatusOk);
    std::string expected = Bytes(file);
    // Without its carriage returns the file must equal the saved record, which ends its lines with
    // a bare line feed.
    for (std::size_t at; (at = expected.find('\r')) != std::string::npos;) expected.erase(at, 1);
    EXPECT_EQ(Saved(), expected);
    std::remove(file.c_str());
}

TEST_F(LighterPanel, LoadOfAMissingOrMalformedFileShowsDefaultsFromTheFailure) {
    // The instance starts with values unlike the defaults, so defaults in the result must come
    // from the failed read and not from the controls as they were opened.
    shader.Load(instance, {"1 1 1 1 50 1 1 1 1 1 1 1 1 1 1 1 Key\nEx\n"});
    const std::string broken = Path("lighter_broken.ltr");
    // The head and the first two numbers of row 1 are read: phase 5 and contrast 6. The x stops
    // the reading, so scale falls back to 100, the 8 is not used, and the later fields and rows
    // are defaults.
    std::ofstream(broken, std::ios::binary) << "1 9 9 9 75 5 6 x 8";  // LF or nothing: no CR
    const struct {
        std::string file;
        std::string saved;
    } cases[] = {
        {Path("no_such_dir/none.ltr"), FreshRecord},
        {broken, "1 9 9 9 75 5 6 100 0 0 64 0 0 255 255 255 \n\n " + FreshRow + " " + FreshRow},
    };
    for (const auto &c : cases) {
        host->fileChoices = {c.file};
        ASSERT_EQ(Open({Press("Load")}), StatusOk);
        EXPECT_EQ(Saved(), c.saved) << c.file;
    }
    // Both failures pass without a message to the user.
    EXPECT_TRUE(host->messages.empty());
    std::remove(broken.c_str());
}

TEST_F(LighterPanel, ConfigurationFilesWithLfLineEndsAndCancelledRequests) {
    const std::string file = Path("lighter_lf.ltr");
    // The first and last rows end in bare line feeds and the middle one in CR LF, so both kinds
    // have to be accepted within one file.
    std::ofstream(file, std::ios::binary)
        << "0 255 255 255 25 0 0 100 0 0 64 0 0 255 255 255 Key\nEx\n 0 0 100 0 0 64 0 0 255 "
           "255 255 \r\n\r\n 0 0 100 0 0 64 0 0 255 255 255 \n\n";
    // Only one name is queued for three requests. The Save and the second Load get none, count as
    // cancelled, and must leave the loaded controls alone.
    host->fileChoices = {file};
    ASSERT_EQ(Open({Press("Load"), Press("Save"), Press("Load")}), StatusOk);  // two cancelled
    EXPECT_EQ(Control("Light 1 Tag:").text, "Key");
    EXPECT_EQ(Control("Exclude: [1]").text, "Ex");
    EXPECT_EQ(host->fileRequests.size(), 3u);

    // A file that cannot be created: nothing written, nothing said.
    const std::string unwritable = Path("no_such_dir/out.ltr");
    host->fileChoices = {unwritable};
    ASSERT_EQ(Open({Press("Save")}), StatusOk);
    EXPECT_FALSE(std::ifstream(unwritable).good());
    EXPECT_TRUE(host->messages.empty());
    std::remove(file.c_str());
}

TEST_F(LighterPanel, PreviewSettingsAreSharedByLaterPanels) {
    ASSERT_EQ(Open({Set("Preview Diffuse:", "40"), Set("Preview Specular:", "30"),
                    Set("Preview Color:", "1,2,3"), Set("Checkers", "1")}),
              StatusOk);
    // The second panel sets nothing, so the values found in it can only have come from the one
    // before.
    ASSERT_EQ(Open({Cancel()}), StatusOk);
    EXPECT_EQ(Control("Preview Diffuse:").number, 40.0);
    EXPECT_EQ(Control("Preview Specular:").number, 30.0);
    EXPECT_EQ(Control("Preview Color:").rgb[2], 3);
    EXPECT_EQ(Control("Checkers").integer, 1);
    EXPECT_EQ(Saved(), FreshRecord);  // the preview is stored nowhere
    // These settings outlive the panel and the instance. Resetting them keeps later tests in the
    // same process from starting with the values above.
    LighterPreview() = LighterPreviewSettings();
}

TEST_F(LighterPanel, MissingServicesReturnTwoWithTheirMessages) {
    const struct {
        const char *service;
        std::vector<std::string> lines;
    } cases[] = {
        {ServiceMessages, {}},
        {ServiceFileRequest, {"Unable to activate file requestor"}},
        {ServicePanels,
         {"Unable to activate global LWPanelServices", "     please add plugin lwpanels.p"}},
    };
    for (const auto &c : cases) {
        // Each case gets its own host with a single service withdrawn. The messages are read from
        // this host, so the activation through HostContext::Global has to reach it and not the
        // fixture's.
        HostContext bare;
        bare.quietMessages = true;
        bare.Withdraw(c.service);
        EXPECT_EQ(
            Row("ShaderInterface", Server).activate(3, HostContext::Global, instance, nullptr),
            StatusServiceMissing);
        // No panel may have been created by the time the missing service is noticed.
        EXPECT_TRUE(bare.panels().panels.empty()) << c.service;
        // Without the message service there is nothing to report through, so the returned status
        // is the only sign.
        if (c.lines.empty()) {
            EXPECT_TRUE(bare.messages.empty());
        } else {
            ASSERT_EQ(bare.messages.size(), 1u) << c.service;
            EXPECT_EQ(bare.messages[0].kind, "error");
            EXPECT_EQ(bare.messages[0].lines, c.lines);
        }
    }
}
