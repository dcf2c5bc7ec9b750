/*
 * Runs the Glimmerkit_Fresnel shader through its handler: a text record is loaded into an
 * instance, one sample is shaded, and the chosen field is compared. The record holds glancing,
 * normal, contrast, bias, a number without a panel control, blend mode, channel, limit and effect,
 * in that order. Percentages are scaled by 0.01, and before contrast the value is v = glancing +
 * (normal - glancing) * cosine + bias. Most checks are exact, so the expected values repeat the
 * shader's arithmetic, including its trips through single precision.
 */
#include "shaders/fresnel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "standin/module/records.h"
#include "support/shade_once.h"
#include "support/test_host.h"

namespace {
class Fresnel : public HostTest {
protected:
    Handler shader = HandlerOf("ShaderHandler", "Glimmerkit_Fresnel");

    // One sample at `cosine` through an instance loaded from `record`.
    ShadingSample Shade(const std::string &record, double cosine, ShadingSample sample = {}) {
        // The parameter overwrites the cosine in the sample passed in; a test sets only the other
        // fields there.
        sample.cosine = cosine;
        return Shaded(shader, record, sample);
    }

    std::uint32_t FlagsOf(const std::string &record) {
        Instance instance = shader.Create();
        OwnedInstance owned(shader, instance);
        // Flags is asked right after Load, with no Init between, so the record alone must settle
        // the answer.
        shader.Load(instance, {record});
        return shader.Flags(instance);
    }
};

ShadingSample WithDiffuse(double diffuse) {
    ShadingSample s{};
    s.diffuse = diffuse;
    return s;
}
}  // namespace

// An empty record leaves glancing at 0 and normal at 100, so v is the cosine itself.
TEST_F(Fresnel, NewInstanceFollowsTheCosine) {
    EXPECT_EQ(Shade("", 1.0).diffuse, 1.0);
    EXPECT_EQ(Shade("", 0.0).diffuse, 0.0);
    EXPECT_EQ(Shade("", 0.25).diffuse, 0.25);
}

TEST_F(Fresnel, GlancingNormalAndBias) {
    // Written as products because 20 * 0.01 and a literal 0.2 may differ in the last bit, which
    // EXPECT_EQ would notice. The sum is 0.2 + 0.6 * 0.5 + 0.1 = 0.6.
    const double g = 20 * 0.01, n = 80 * 0.01, b = 10 * 0.01;
    EXPECT_EQ(Shade("20 80 0 10 0 0 0 0 100", 0.5).diffuse, g + (n - g) * 0.5 + b);
}

TEST_F(Fresnel, ContrastStretchesAroundOneHalf) {
    // glancing = normal = 75 gives v = 0.75 whatever the cosine.
    EXPECT_EQ(Shade("75 75 50 0 0 0 0 0 100", 0.3).diffuse, 1.0);
    // Negative contrast multiplies the distance from one half by 1 + c: 0.25 * 0.5 + 0.5 = 0.625.
    // Positive contrast divides by 1 - c instead: 0.25 / 0.5 + 0.5 = 1 in the case above.
    EXPECT_EQ(Shade("75 75 -50 0 0 0 0 0 100", 0.3).diffuse, 0.625);
    // Contrast 100 acts as the single-precision 0.99999.
    const double v = 75 * 0.01;
    // Stopping just short of 1 keeps the divisor above zero. The result is about 25,000 and stays
    // that large because the limit setting is off.
    EXPECT_EQ(Shade("75 75 100 0 0 0 0 0 100", 0.3).diffuse,
              (v - 0.5) / (1.0 - static_cast<double>(0.99999f)) + 0.5);
}

TEST_F(Fresnel, SurfaceBlendModes) {
    const double v = 40 * 0.01;
    // The weight for high values is rounded to single precision. That shifts the result by about
    // 1e-8, far more than the tolerance of 1e-15, so the expectation has to round as well.
    const float w = static_cast<float>(1.0 - v);
    const struct {
        const char *record;
        double expected;
    } cases[] = {
        {"40 40 0 0 0 1 0 0 100", w * v + (1.0 - w) * 1.0},      // high values: 0.64
        {"40 40 0 0 0 2 0 0 100", v * v + (1.0 - v) * 1.0},      // low values: 0.76
        {"40 40 0 0 0 3 0 0 100", 0.1 * v + (1.0 - 0.1) * 1.0},  // in-between: 0.94
        {"40 40 0 0 0 7 0 0 100", v},                            // unknown mode: no blend
    };
    for (const auto &c : cases) {
        // Compared with a tolerance because the table uses 0.1 for the in-between weight; the
        // exact weight is checked below.
        EXPECT_NEAR(Shade(c.record, 0.5, WithDiffuse(1.0)).diffuse, c.expected, 1e-15) << c.record;
    }
    // |v - 0.5| in doubles: 0.4 - 0.5 is not exactly -0.1.
    const double between = std::fabs(v - 0.5);
    EXPECT_EQ(Shade("40 40 0 0 0 3 0 0 100", 0.5, WithDiffuse(1.0)).diffuse,
              between * v + (1.0 - between) * 1.0);
    // Low values with v above 1 keeps v; below 0 gives the surface's own value.
    EXPECT_EQ(Shade("130 130 0 0 0 2 0 0 100", 0.5, WithDiffuse(0.3)).diffuse, 130 * 0.01);
    // The weight is held between 0 and 1; at -0.2 unclamped, the blend would give 0.04 + 1.2 * 0.3
    // = 0.4. The surface value returns through single precision, hence 0.3f and not 0.3.
    EXPECT_EQ(Shade("-20 -20 0 0 0 2 0 0 100", 0.5, WithDiffuse(0.3)).diffuse,
              static_cast<double>(0.3f));
}

TEST_F(Fresnel, EffectWeighsAgainstTheSurface) {
    // The surface value is kept in single precision. Effect 50 gives 0.5 * 1 + 0.5 * 0.2 = 0.6,
    // effect 0 returns the surface, and 150 acts as 100, where an unclamped 1.5 would give 1.4.
    const float orig = 0.2f;
    EXPECT_EQ(Shade("100 100 0 0 0 0 0 0 50", 0.5, WithDiffuse(0.2)).diffuse,
              0.5 * 1.0 + (1.0 - 0.5) * orig);
    EXPECT_EQ(Shade("100 100 0 0 0 0 0 0 0", 0.5, WithDiffuse(0.2)).diffuse, orig);
    EXPECT_EQ(Shade("100 100 0 0 0 0 0 0 150", 0.5, WithDiffuse(0.2)).diffuse, 1.0);
}

TEST_F(Fresnel, LimitClampsToTheUnitRange) {
    EXPECT_EQ(Shade("130 130 0 0 0 0 0 1 100", 0.5).diffuse, 1.0);
    EXPECT_EQ(Shade("-20 -20 0 0 0 0 0 1 100", 0.5).diffuse, 0.0);
    EXPECT_EQ(Shade("130 130 0 0 0 0 0 0 100", 0.5).diffuse, 130 * 0.01);
    EXPECT_EQ(Shade("-20 -20 0 0 0 0 0 0 100", 0.5).diffuse, -20 * 0.01);
}

TEST_F(Fresnel, ChannelChoosesTheFieldAndTheFlags) {
    const struct {
        int channel;
        std::uint32_t flags;
        // A pointer to member lets one loop read a different field for each channel. Channel 9 is
        // out of range and must act as channel 0 in both field and flag.
        double ShadingSample::*field;
    } cases[] = {{0, 8, &ShadingSample::diffuse},   {1, 4, &ShadingSample::luminosity},
                 {2, 16, &ShadingSample::specular}, {3, 64, &ShadingSample::transparency},
                 {4, 32, &ShadingSample::mirror},   {9, 8, &ShadingSample::diffuse}};
    for (const auto &c : cases) {
        const std::string record = "0 100 0 0 0 0 " + std::to_string(c.channel) + " 0 100";
        const ShadingSample s = Shade(record, 0.75);
        EXPECT_EQ(s.*c.field, 0.75) << c.channel;
        EXPECT_EQ(FlagsOf(record), c.flags) << c.channel;
    }
}

TEST_F(Fresnel, StoredRecordRoundTripsAndLoadsAsFarAsItReads) {
    ExpectFreshRecords(shader, {"0 100 0 0 0 0 0 0 100"}, {128});
    // Reading stops at the first number that does not parse, and the remaining settings keep their
    // defaults: in "abc 5" the 5 is never reached. A limit of 7 is saved as 1, and exponents are
    // written with three digits.
    ExpectRoundTrips(shader, {
                                 {{"0 100"}, {"0 100 0 0 0 0 0 0 100"}},
                                 {{""}, {"0 100 0 0 0 0 0 0 100"}},
                                 {{"abc 5"}, {"0 100 0 0 0 0 0 0 100"}},
                                 {{"1 2 3 4 0.5 2 3 7 50"}, {"1 2 3 4 0.5 2 3 1 50"}},
                                 {{"1.5e-5 2e6 x"}, {"1.5e-005 2e+006 0 0 0 0 0 0 100"}},
                             });
}

TEST_F(Fresnel, PanelStoresEveryControlOnAccept) {
    Instance instance = shader.Create();
    OwnedInstance owned(shader, instance);
    EXPECT_EQ(RunInterface("ShaderInterface", "Glimmerkit_Fresnel", instance,
                           {Set("Contrast (%):", "250")}),
              StatusOk);
    EXPECT_EQ(shader.Save(instance), std::vector<std::string>{"0 100 250 0 0 0 0 0 100"});

    const PanelState *panel = ExpectOpenedPanel(
        "Glimmerkit - Fresnel shader", {{ControlTypePopup, "Channel to effect:"},
                                        {ControlTypeFloat, "Fresnel effect (%):"},
                                        {ControlTypeChoice, "Surface blend:"},
                                        {ControlTypeBool, "Limit surface values from 0% to 100%"},
                                        {ControlTypeFloat, "Glancing value (%):"},
                                        {ControlTypeFloat, "Normalized value (%):"},
                                        {ControlTypeFloat, "Contrast (%):"},
                                        {ControlTypeFloat, "Bias (%):"}});
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->controls[2]->desc.choiceFlag, 1);

    // Contrast is left out of this script, so the 250 accepted earlier has to survive.
    // Reflectivity is stored as channel 4, In-between as mode 3, and the limit entered as 5 as 1.
    EXPECT_EQ(RunInterface("ShaderInterface", "Glimmerkit_Fresnel", instance,
                           {Set("Channel to effect:", "Reflectivity"),
                            Set("Fresnel effect (%):", "33.3"), Set("Surface blend:", "In-between"),
                            Set("Limit surface values from 0% to 100%", "5"),
                            Set("Glancing value (%):", "-1.5"), Set("Normalized value (%):", "1e7"),
                            Set("Bias (%):", "0.25")}),
              StatusOk);
    EXPECT_EQ(shader.Save(instance), std::vector<std::string>{"-1.5 1e+007 250 0.25 0 3 4 1 33.3"});

    // A render clamps the contrast at init; cleanup brings back 100.
    shader.Init(instance);
    shader.Cleanup(instance);
    // The 19 characters end inside the bias 0.25, just far enough to show that contrast is 100 and
    // not the 250 entered in the panel.
    EXPECT_EQ(shader.Save(instance)[0].substr(0, 19), "-1.5 1e+007 100 0.2");
}
