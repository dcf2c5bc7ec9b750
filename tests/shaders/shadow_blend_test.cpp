/*
 * Checks a shader that blends a surface's colour towards a shadow colour according to how much
 * light reaches its front. The fixture replaces the host's illuminate function with prepared
 * answers, shades one sample through the handler and compares the colour with a blend worked out
 * in the test. Other cases use the scene's own lights, withdraw services, and follow the settings
 * through text records and the panel.
 */
#include "shaders/shadow_blend.h"

#include <gtest/gtest.h>

#include <array>

#include "standin/module/records.h"
#include "support/shade_once.h"
#include "support/test_host.h"

namespace {
constexpr char Server[] = "Glimmerkit_ShadowBlend";

// What the illuminate function answers for one light: direction of travel and colour.
struct LightAnswer {
    std::array<double, 3> direction;
    std::array<double, 3> color;
};

class ShadowBlend : public HostTest {
protected:
    // Two lights; the illuminate function answers from `answers` (none: the scene's own).
    ShadowBlend() {
        UseScene(R"({"objects": [{"name": "Wall"}],
                     "lights": [{"name": "Key", "type": "distant"}, {"name": "Fill", "type": "distant"}]})");
    }

    void AnswerLights(std::vector<LightAnswer> answers) {
        // The answers are copied into the function, since it outlives this call. Each use replaces
        // the function set before.
        host->illuminate = [this, answers](ItemId light, const double position[3],
                                           double direction[3], double color[3]) {
            litPositions.push_back({position[0], position[1], position[2]});
            const std::size_t index =
                light == host->scene.FindByName(ItemKindLight, "Key")->id ? 0 : 1;
            for (int i = 0; i < 3; ++i) {
                // A light without a prepared answer still reports success but gives black and no
                // direction, so it adds nothing to the blend.
                direction[i] = index < answers.size() ? answers[index].direction[i] : 0.0;
                color[i] = index < answers.size() ? answers[index].color[i] : 0.0;
            }
            return true;
        };
    }

    // A sample of colour (0.8, 0.4, 0.2) facing -Z, through init, evaluate and cleanup.
    ShadingSample Shade(const std::string &record) {
        ShadingSample sample{};
        sample.worldPosition[0] = 3.0;
        // The normal is deliberately not of unit length: the expected blend factors hold only if
        // its length does not count.
        sample.normal[2] = -2.0;
        sample.color[0] = 0.8;
        sample.color[1] = 0.4;
        sample.color[2] = 0.2;
        sample.luminosity = 0.5;
        sample.diffuse = 0.7;
        sample.illuminate = HostIlluminate;
        return Shaded(shader, record, sample);
    }

    Handler shader = HandlerOf("ShaderHandler", Server);
    std::vector<std::array<double, 3>> litPositions;
};

const std::array<double, 3> Towards{0, 0, 1};  // travelling into the front of the sample
const std::array<double, 3> Away{0, 0, -1};
const std::array<double, 3> White{1, 1, 1};
const std::array<double, 3> Half{0.5, 0.5, 0.5};
}  // namespace

TEST_F(ShadowBlend, LightOnTheFrontBlendsTowardsTheShadowColour) {
    const double black = 0.0;
    // Formed in float like a stored channel of 255 scaled to a fraction, so it may miss 1.0 by a
    // rounding step.
    const double white = static_cast<double>(255.0f * 0.003921569f);
    // The factor is the sum of the front lights' channel averages, divided by the matching
    // intensity, plus the minimum brightness. Light (0.9, 0.3, 0) averages 0.4 and gives 0.4 +
    // 0.25 = 0.65; at 200 % matching, white gives 0.5 + 0.25 = 0.75. A slanted light counts in
    // full, as just the side it comes from matters.
    const struct {
        const char *what;
        const char *record;
        std::vector<LightAnswer> lights;
        double t;       // expected blend factor; above 1 keeps the colour
        double shadow;  // every shadow channel
    } cases[] = {
        {"no light", "", {}, 0.25, black},
        {"white light on the front", "", {{Towards, White}}, 1.25, black},
        {"half light", "", {{Towards, Half}}, 0.75, black},
        {"light along the normal", "", {{Away, White}}, 0.25, black},
        {"light at a right angle", "", {{{1, 0, 0}, White}}, 0.25, black},
        {"two half lights", "", {{Towards, Half}, {{0.3, 0.2, 1}, Half}}, 1.25, black},
        {"front and back", "", {{Towards, Half}, {Away, White}}, 0.75, black},
        {"coloured light averages", "", {{Towards, {0.9, 0.3, 0}}}, 0.65, black},
        {"matching 200 %", "200 25 0 0 0", {{Towards, White}}, 0.75, black},
        {"matching 0 acts as 100 %", "0 25 0 0 0", {{Towards, Half}}, 0.75, black},
        {"white shadow", "100 25 255 255 255", {}, 0.25, white},
        {"negative minimum gives the shadow colour", "100 -50 255 255 255", {}, -0.5, white},
    };
    for (const auto &c : cases) {
        AnswerLights(c.lights);
        const ShadingSample s = Shade(c.record);
        const double own[3] = {0.8, 0.4, 0.2};
        const float t = static_cast<float>(c.t);
        for (int i = 0; i < 3; ++i) {
            // Above 1 the colour is kept rather than brightened, and below 0 it is the plain
            // shadow colour. In between the two mix: half light gives 0.8 x 0.75 = 0.6 in the
            // first channel over black.
            const double expected = t > 1.0f   ? own[i]
                                    : t < 0.0f ? c.shadow
                                               : own[i] * t + (1.0 - t) * c.shadow;
            EXPECT_NEAR(s.color[i], expected, 1e-7) << c.what << " channel " << i;
        }
        EXPECT_EQ(s.luminosity, 1.0) << c.what;
        EXPECT_EQ(s.diffuse, 0.0) << c.what;
    }
    // The lights are asked about the sample's world position.
    ASSERT_FALSE(litPositions.empty());
    EXPECT_EQ(litPositions.back(), (std::array<double, 3>{3, 0, 0}));
}

TEST_F(ShadowBlend, SceneLightsReachTheFront) {
    // Two white distant lights along +Z (the host's own illumination): the colour stays.
    const ShadingSample lit = Shade("");
    // An exact comparison is possible because a factor above 1 leaves the colour as it was, with
    // no arithmetic on it.
    EXPECT_EQ(lit.color[0], 0.8);
    // No lights: a quarter of the colour, exactly.
    UseScene(R"({"objects": [{"name": "Wall"}]})");
    const ShadingSample dark = Shade("");
    EXPECT_EQ(dark.color[0], 0.8 * 0.25);
    EXPECT_EQ(dark.color[1], 0.4 * 0.25);
    EXPECT_EQ(dark.color[2], 0.2 * 0.25);
}

TEST_F(ShadowBlend, WithoutItemInfoTheSampleStaysAsItCame) {
    host->Withdraw(ServiceItemInfo);
    const ShadingSample s = Shade("");
    // Without the service the shader changes neither the colour nor the luminosity and diffuse it
    // would otherwise set to 1 and 0.
    EXPECT_EQ(s.color[0], 0.8);
    EXPECT_EQ(s.luminosity, 0.5);
    EXPECT_EQ(s.diffuse, 0.7);
}

TEST_F(ShadowBlend, AcceptsVersionTwoOnly) {
    const ServerRow &row = Row("ShaderHandler", Server);
    ShaderHandler record{};
    // The refused versions are tried before the accepted one, while the record is still empty, so
    // the null check below shows that a refusal fills in nothing.
    EXPECT_EQ(row.activate(3, HostContext::Global, &record, nullptr), StatusBadVersion);
    EXPECT_EQ(row.activate(1, HostContext::Global, &record, nullptr), StatusBadVersion);
    EXPECT_EQ(record.create, nullptr);
    EXPECT_EQ(row.activate(2, HostContext::Global, &record, nullptr), StatusOk);
    EXPECT_NE(record.evaluate, nullptr);
    EXPECT_EQ(record.useItems, nullptr);
    EXPECT_EQ(record.changeID, nullptr);
    // Created straight from the record's function, so it has to be destroyed by hand at the end.
    Instance instance = record.create();
    EXPECT_EQ(record.flags(instance), 14u);
    EXPECT_STREQ(record.description(instance), "Glimmerkit - ShadowBlend");
    record.destroy(instance);
}

TEST_F(ShadowBlend, StoredRecordEndsEachNumberWithASpace) {
    ExpectFreshRecords(shader, {"100 25 0 0 0 "}, {64});
    // Reading stops at the first number it cannot parse and the rest keep their defaults. That is
    // why "x 5" loses the 5 as well, while "80 5" takes both numbers and a black shadow colour.
    ExpectRoundTrips(shader,
                     {
                         {{"150 10.5 12 34 56"}, {"150 10.5 12 34 56 "}},
                         {{"80 5"}, {"80 5 0 0 0 "}},
                         {{"x 5"}, {"100 25 0 0 0 "}},
                     },
                     AlsoCopied::Yes);

    // A render turns a matching intensity of 0 into 100 for good.
    Instance instance = shader.Create();
    OwnedInstance owned(shader, instance);
    // No sample is evaluated here, so the change comes from Init or Cleanup alone. A save after a
    // render therefore writes 100 where 0 was loaded.
    shader.Load(instance, {"0 25 0 0 0"});
    shader.Init(instance);
    shader.Cleanup(instance);
    EXPECT_EQ(shader.Save(instance)[0], "100 25 0 0 0 ");
}

TEST_F(ShadowBlend, PanelShowsTruncatedColourAndStoresOnAcceptOnly) {
    Instance instance = shader.Create();
    OwnedInstance owned(shader, instance);
    shader.Load(instance, {"90 20 12.7 200.2 0.9"});
    EXPECT_EQ(RunInterface("ShaderInterface", Server, instance,
                           {Set("Minimum shadow brightness (%):", "5"), Cancel()}),
              StatusOk);
    // The colour keeps its fractions through a cancel, because the whole numbers shown in the
    // panel are not written back.
    EXPECT_EQ(shader.Save(instance)[0], "90 20 12.7 200.2 0.9 ");
    const PanelState *panel = ExpectOpenedPanel(
        "Glimmerkit - ShadowBlend", {{ControlTypeFloat, "Matching light intensity (%):"},
                                     {ControlTypeFloat, "Minimum shadow brightness (%):"},
                                     {ControlTypeRgb, "Shadow color:"}});
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->controls[0]->number, 90.0);
    // Channels are cut, not rounded: 12.7 shows as 12 and 0.9 as 0.
    EXPECT_EQ(panel->controls[2]->rgb[0], 12);
    EXPECT_EQ(panel->controls[2]->rgb[1], 200);
    EXPECT_EQ(panel->controls[2]->rgb[2], 0);

    EXPECT_EQ(RunInterface(
                  "ShaderInterface", Server, instance,
                  {Set("Matching light intensity (%):", "-5"),
                   Set("Minimum shadow brightness (%):", "300"), Set("Shadow color:", "1,2,300")}),
              StatusOk);
    // Nothing is clamped on accept. The colour is stored as numbers rather than bytes, so 300
    // stays 300 instead of wrapping to 44.
    EXPECT_EQ(shader.Save(instance)[0], "-5 300 1 2 300 ");
}

TEST_F(ShadowBlend, MissingPanelsMessageHasNoIndent) {
    Instance instance = shader.Create();
    OwnedInstance owned(shader, instance);
    // The service is withdrawn after the instance exists, so the failure belongs to opening the
    // panel and not to creating the shader.
    host->Withdraw(ServicePanels);
    EXPECT_EQ(RunInterface("ShaderInterface", Server, instance), StatusServiceMissing);
    ExpectMessages(
        {{"error", {"Unable to activate global LWPanelServices", "please add plugin lwpanels.p"}}});
}
