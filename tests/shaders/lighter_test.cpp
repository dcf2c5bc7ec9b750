/*
 * Checks a handler that shades a sample light by light: text records are loaded, a sample is
 * evaluated, and the colour is compared with values worked out by hand. UseLights() sets up the
 * scene and its illumination, Sample() then looks the object up in that scene, and Shade() runs
 * the handler's life cycle, so the lights have to be set before the sample is made. LightRow() and
 * Record() produce the text layout the handler saves, which lets the storage tests compare strings
 * directly. Later tests call load, init, cleanup, save and copy one at a time and cover missing
 * services and failing allocations.
 */
#include "shaders/lighter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "common/memory.h"
#include "common/number_format.h"
#include "standin/module/records.h"
#include "standin/services/shading.h"
#include "support/shade_once.h"
#include "support/test_host.h"

namespace {

constexpr char Server[] = "Glimmerkit_Lighter";

// One row of the stored text: the numbers, then the tag and exclusion lines.
const std::string Defaults = "0 0 100 0 0 64 0 0 255 255 255";

// The tag starts after the single space behind the numbers and runs to the end of its line, so it
// may be empty or contain spaces. The exclusion has the next line to itself, and both line ends
// are written even when the texts are empty.
std::string LightRow(const std::string &numbers = Defaults, const std::string &tag = "",
                     const std::string &exclude = "") {
    return numbers + " " + tag + "\n" + exclude + "\n";
}

// The ambient part leads: a switch for the custom colour, its three components and a percentage.
// The rows for light1, light2 and the default follow, each after one space. The default row
// applies to lights that neither tag picks, and an empty tag picks none, so Record() with no
// arguments leaves every light to the default row.
std::string Record(const std::string &light1 = LightRow(), const std::string &light2 = LightRow(),
                   const std::string &defaultLight = LightRow(),
                   const std::string &ambient = "0 255 255 255 25") {
    return ambient + " " + light1 + " " + light2 + " " + defaultLight;
}

// A light of the test scene: the direction it travels and its colour at the sample.
struct TestLight {
    // Key of the illumination map in UseLights(), so it has to be unique within one scene. Tags
    // and exclusions are matched against it.
    std::string name;
    Vec3 travel;
    Vec3 color;
    // The highlight test expects 2 to remove the light's diffuse part and 4 its highlight; 6
    // leaves nothing.
    std::uint32_t flags = 0;
};

const Vec3 StraightOn{0, 0, 1};    // towards the surface facing -Z
// Unit length (0.36 + 0.64 = 1), so the dot product with a unit normal is the cosine itself.
const Vec3 Oblique{0, -0.6, 0.8};  // -nl = 0.8
const Vec3 Behind{0, 0, -1};

class Lighter : public HostTest {
protected:
    Handler shader = HandlerOf("ShaderHandler", Server);

    // A scene with the object "Ball" and the lights in this order; illumination from the list.
    void UseLights(const std::vector<TestLight> &lights, const std::string &ambient = "[0,0,0]") {
        std::string json = R"({"objects": [{"name": "Ball"}], "scene": {"ambient": )" + ambient +
                           R"(}, "lights": [)";
        // The order of the list becomes the order of the lights in the scene, which matters
        // because an exclusion can end the walk before later lights are reached.
        for (std::size_t i = 0; i < lights.size(); ++i) {
            json += (i ? "," : "") + std::string(R"({"name": ")") + lights[i].name +
                    R"(", "flags": )" + std::to_string(lights[i].flags) + "}";
        }
        UseScene(json + "]}");
        std::map<std::string, TestLight> byName;
        for (const TestLight &light : lights) byName[light.name] = light;
        // The map is captured by value because the callback runs long after this function and its
        // arguments are gone.
        host->illuminate = [this, byName](ItemId id, const double *, double direction[3],
                                          double color[3]) {
            // at() throws for a light that is not in the list, so a wrong id cannot pass as a
            // black light.
            const TestLight &light = byName.at(host->scene.Find(id)->name);
            for (int i = 0; i < 3; ++i) {
                direction[i] = light.travel[i];
                color[i] = light.color[i];
            }
            return true;
        };
    }

    // A white sample of "Ball" facing -Z, seen from -Z, diffuse 1, no highlight.
    ShadingSample Sample() const {
        ShadingSample s{};
        const SceneItem *ball = host->scene.FindByName(ItemKindObject, "Ball");
        // An id of 0 stands for an object outside the scene, for which no tag or exclusion is
        // consulted.
        s.object = ball ? ball->id : 0;
        s.normal[2] = -1.0;
        s.raySource[2] = -1.0;
        s.color[0] = s.color[1] = s.color[2] = 1.0;
        s.diffuse = 1.0;
        // Gives a highlight exponent of 1 / 0.5 = 2, but has no effect until a test raises the
        // specular level, which starts at 0.
        s.roughness = 0.5;
        s.illuminate = HostIlluminate;
        s.rayTrace = HostRayTrace;
        return s;
    }

    // The colour after create, load, init, newTime, evaluate and cleanup.
    Vec3 Shade(const std::string &record, ShadingSample sample) {
        const ShadingSample shaded = Shaded(shader, record, sample);
        return {shaded.color[0], shaded.color[1], shaded.color[2]};
    }
    Vec3 Shade(const std::string &record) { return Shade(record, Sample()); }

    std::string SaveOf(Instance instance) const { return shader.Save(instance).at(0); }
};

void ExpectColor(const Vec3 &actual, const Vec3 &expected, const std::string &what = "") {
    // The tolerance is absolute, so the full-contrast result near 30000 has to match as closely as
    // results below 1.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6) << what << " [" << i << "]";
}

}  // namespace

// With no record loaded the default row has to act neutrally: scale 100 %, no contrast, phase or
// transmittance. For red the sum is 0.8 x 0.5 + 0.45 + 0.1 x 0.5 = 0.9.
TEST_F(Lighter, FreshInstanceShadesLikeTheHostsOwnLighting) {
    UseLights({{"Sun", Oblique, {1, 1, 1}}, {"Under", Behind, {1, 1, 1}}}, "[0.1, 0.2, 0.3]");
    ShadingSample s = Sample();
    s.color[1] = 0.5;
    s.color[2] = 0.25;
    s.diffuse = 0.5;
    s.specular = 0.5;
    s.roughness = 0.5;  // exponent 2
    s.luminosity = 0.0;
    const std::uint32_t flags = ShadeOnce(shader, {}, s);
    // Diffuse 0.8 x 0.5 x C; highlight: H = (0, 0.3, -0.9), ch^2 = 0.9, s = 0.5 x 0.9 = 0.45;
    // "Under" is behind the surface and adds nothing; ambient a x 0.5 x C.
    const double c[3] = {1.0, 0.5, 0.25}, a[3] = {0.1, 0.2, 0.3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(s.color[i], 0.8 * 0.5 * c[i] + 0.45 + a[i] * 0.5 * c[i], 1e-6) << i;
    }
    // The colour already contains all lighting, so the sample is left fully luminous with no
    // diffuse or specular share that could light it a second time.
    EXPECT_EQ(s.luminosity, 1.0);
    EXPECT_EQ(s.diffuse, 0.0);
    EXPECT_EQ(s.specular, 0.0);
    EXPECT_EQ(flags, 12u);
}

TEST_F(Lighter, DiffuseShapedByContrastPhaseTransmittanceAndCap) {
    // Full contrast divides by 1 - k, so k stops just short of 1. It has to be widened from float:
    // the rounded value gives about 29960 for the oblique light, while a double 0.99999 would give
    // 30000.5 and miss the tolerance.
    const double k100 = static_cast<double>(0.99999f);
    const struct {
        const char *numbers;  // the default row
        Vec3 travel;
        double expected;
    } cases[] = {
        {"0 100 100 0 0 64 0 0 255 255 255", Oblique, (0.8 - 0.5) / (1.0 - k100) + 0.5},
        {"0 -100 100 0 0 64 0 0 255 255 255", Oblique, 0.5},
        {"0 -100 100 0 0 64 0 0 255 255 255", Behind, 0.5},  // even from behind
        {"0 50 100 0 0 64 0 0 255 255 255", Oblique, 0.3 / 0.5 + 0.5},
        {"0 50 100 0 0 64 0 0 255 255 255", StraightOn, 1.5},
        {"0 50 100 0 0 64 1 0 255 255 255", StraightOn, 1.0},  // prevent over-brightness
        {"0 50 100 0 0 64 7 0 255 255 255", StraightOn, 1.0},  // any non-zero flag caps
        {"90 0 100 0 0 64 0 0 255 255 255", Oblique, 0.0},     // c = -0.6, no transmittance
        {"90 0 100 50 0 64 0 0 255 255 255", Oblique, 0.6 * 0.5},
        {"0 0 250 0 0 64 0 0 255 255 255", Oblique, 0.8 * 2.5},
        {"0 0 100 0 0 64 0 0 255 255 255", Behind, 0.0},
        {"0 0 100 200 0 64 0 0 255 255 255", Behind, 1.0 * 2.0},
    };
    for (const auto &c : cases) {
        // The scene is rebuilt for each case, so Sample() has to come after it to pick up the
        // current id of the object.
        UseLights({{"Light", c.travel, {1, 1, 1}}});
        ShadingSample s = Sample();
        s.roughness = 1.0;  // exponent 1 and no specular level: no highlight
        const Vec3 color = Shade(Record(LightRow(), LightRow(), LightRow(c.numbers)), s);
        ExpectColor(color, {c.expected, c.expected, c.expected}, c.numbers);
    }
}

// A tag or exclusion matches anywhere in a light's name: "Fill" hits both BackFill and Fill1.
// light1 is asked first, then light2, then the default row. The exclusion of a tagged row stops
// the whole walk, whereas that of the default row skips just the one light.
TEST_F(Lighter, TagsChooseRowsAndExclusionsEndOrSkip) {
    // Straight on, white surface: each light adds scale x its colour (tagged rows scale 2 or 3).
    UseLights({{"KeyLight", StraightOn, {1, 0, 0}},
               {"Key2", StraightOn, {0, 1, 0}},
               {"BackFill", StraightOn, {0, 0, 1}},
               {"Fill1", StraightOn, {0, 0, 0.5}},
               {"Rim", StraightOn, {0.5, 0.5, 0.5}}});
    // Tagged rows differ from the default row in scale alone, so the sum shows which row each
    // light used. In the first case red is 2 x 1 from KeyLight plus 0.5 from Rim, 2.5 in all.
    const std::string twice = "0 0 200 0 0 64 0 0 255 255 255";
    const std::string thrice = "0 0 300 0 0 64 0 0 255 255 255";
    const std::string plain = "0 0 100 0 0 64 0 0 255 255 255";
    const std::string customAmbient = "1 255 255 255 25";  // adds 0.25
    const struct {
        std::string record;
        Vec3 expected;
        const char *what;
    } cases[] = {
        {Record(LightRow(twice, "Key")), {2.5, 2.5, 2.0}, "Key tags KeyLight and Key2"},
        {Record(LightRow(twice, "Key", "2"), LightRow(), LightRow(), customAmbient),
         {2.25, 0.25, 0.25},
         "Key2 ends the walk; the ambient term is still added"},
        {Record(LightRow(twice, "Key"), LightRow(), LightRow(plain, "", "Fill")),
         {2.5, 2.5, 0.5},
         "the default exclusion skips BackFill and Fill1 only"},
        {Record(LightRow(twice, "Fill1"), LightRow(), LightRow(plain, "", "Fill")),
         {1.5, 1.5, 1.5},
         "Fill1 is tagged before the default exclusion is consulted"},
        {Record(LightRow(twice, "Key"), LightRow(thrice, "Light")),
         {2.5, 2.5, 2.0},
         "a name holding both tags uses light1"},
        {Record(LightRow(), LightRow(thrice, "Back")),
         {1.5, 1.5, 4.0},
         "Back tags BackFill for light2"},
        {Record(LightRow(twice, "Rim", "R")),
         {1.0, 1.0, 1.5},
         "a tagged exclusion ends the walk at Rim"},
    };
    for (const auto &c : cases) ExpectColor(Shade(c.record), c.expected, c.what);

    // An object outside the scene: no tag or exclusion is consulted.
    ShadingSample outside = Sample();
    // The sum is now that of all five lights at scale 1: red 1 + 0.5, blue 1 + 0.5 + 0.5. Key2
    // neither doubles nor ends the walk.
    outside.object = 0;
    ExpectColor(Shade(Record(LightRow(twice, "Key", "2")), outside), {1.5, 1.5, 2.0}, "outside");
}

TEST_F(Lighter, HighlightsOfSurfaceAndRowAndLightFlags) {
    // Oblique light: ch^2 = 0.9. Surface highlight 0.5 x ch^(1/0.5) = 0.45.
    const struct {
        std::uint32_t flags;
        double expected;
    } flagCases[] = {{0, 0.8 + 0.45}, {2, 0.45}, {4, 0.8}, {6, 0.0}};
    // The record is empty, so the highlight comes from the surface's own specular level and not
    // from a row.
    for (const auto &c : flagCases) {
        UseLights({{"Light", Oblique, {1, 1, 1}, c.flags}});
        ShadingSample s = Sample();
        s.specular = 0.5;
        const double e = c.expected;
        ExpectColor(Shade("", s), {e, e, e}, "flags " + std::to_string(c.flags));
    }

    // The row's own highlight: level 50 %, glossiness 16 (ch^16 = 0.9^8), custom colour tinted
    // by the light's mean brightness 1.0; no diffuse from that row.
    UseLights({{"KeyLight", Oblique, {0.5, 1.0, 1.5}}});
    // The cosine is narrowed to float before the power is taken, and the expected value follows
    // the same rounding. It comes to about 0.5 x 0.43 = 0.215.
    const double s = 0.5 * std::pow(static_cast<double>(static_cast<float>(std::sqrt(0.9))), 16);
    ExpectColor(Shade(Record(LightRow("0 0 0 0 50 16 0 0 255 255 255", "Key"))),
                {s * 0.5, s * 1.0, s * 1.5}, "row highlight");
    // The custom colour replaces the light's hue but keeps its brightness: (0.5 + 1.0 + 1.5) / 3 =
    // 1.0 times (255, 0, 51) / 255 = (1, 0, 0.2).
    ExpectColor(Shade(Record(LightRow("0 0 0 0 50 16 0 1 255 0 51", "Key"))),
                {s * 1.0, 0.0, s * 0.2}, "custom specular colour");
}

// With no lights in the scene only the luminosity and ambient terms are left, and both are
// multiplied by the surface colour.
TEST_F(Lighter, AmbientAndLuminosity) {
    UseLights({}, "[0.2, 0.4, 0.6]");
    ShadingSample s = Sample();
    s.color[1] = 0.5;
    s.diffuse = 0.5;
    s.luminosity = 0.5;
    // No lights: 0.5 x C + a x DS x C.
    ExpectColor(Shade("", s), {0.5 + 0.1, 0.25 + 0.1, 0.5 + 0.3}, "host ambient");
    // Custom (255, 255, 255) at 25 %: 0.25 x DS x C.
    ExpectColor(Shade(Record(LightRow(), LightRow(), LightRow(), "1 255 255 255 25"), s),
                {0.5 + 0.125, 0.25 + 0.0625, 0.5 + 0.125}, "custom ambient");
    // The custom colour replaces the host's ambient and is not added to it: green gets 0 here, not
    // the host's 0.4 x 0.5 x 0.5 = 0.1.
    ExpectColor(Shade(Record(LightRow(), LightRow(), LightRow(), "1 255 0 51 100"), s),
                {0.5 + 0.5, 0.25, 0.5 + 0.1}, "custom ambient colour");
}

// Each case feeds a zero length, a division by zero or a negative base into the highlight or the
// angle. A roughness of 0.4 means an exponent of 2.5, for which pow() of a negative cosine is NaN.
// One such value would spoil the whole sum, so the terms have to be guarded one by one.
TEST_F(Lighter, DegenerateGeometryNeverGivesNaN) {
    // "Toward" shines from behind the surface straight at the viewer: L = (0, 0, 1) and V = (0, 0,
    // -1) cancel, so the half vector has no length either.
    UseLights({{"Sun", Oblique, {1, 1, 1}}, {"Toward", Behind, {1, 1, 1}}});
    const struct {
        const char *what;
        Vec3 normal, source;
        double roughness;
    } cases[] = {
        {"fractional exponent of a negative ch", {0, 0, 1}, {0, 0, -1}, 0.4},
        {"zero roughness", {0, 0, -1}, {0, 0, -1}, 0.0},
        {"zero normal", {0, 0, 0}, {0, 0, -1}, 0.5},
        {"viewer at the sample", {0, 0, -1}, {0, 0, 0}, 0.5},
        {"negative roughness", {0, 0, -1}, {0, 0, -1}, -0.5},
    };
    for (const auto &c : cases) {
        ShadingSample s = Sample();
        s.specular = 1.0;
        for (int i = 0; i < 3; ++i) {
            s.normal[i] = c.normal[i];
            s.raySource[i] = c.source[i];
        }
        s.roughness = c.roughness;
        const Vec3 color = Shade(
            Record(LightRow(), LightRow(), LightRow("0 -50 100 100 0 64 0 0 255 255 255")), s);
        // isfinite() also rejects infinities, which a division by a zero roughness or length could
        // produce.
        for (double v : color) EXPECT_TRUE(std::isfinite(v)) << c.what;
    }
}

TEST_F(Lighter, MissingServicesLeaveTheSampleUnchanged) {
    // One service is withdrawn at a time, so each has to be enough on its own to stop the
    // evaluation.
    for (const char *service : {ServiceItemInfo, ServiceLightInfo}) {
        HostContext bare;
        bare.quietMessages = true;
        bare.Withdraw(service);
        ShadingSample s = Sample();
        // A completed evaluation sets the luminosity to 1 and the diffuse level to 0, so 0.3 and
        // 1.0 show that the sample was not touched at all.
        s.luminosity = 0.3;
        ShadeOnce(shader, {}, s);
        EXPECT_EQ(s.color[0], 1.0) << service;
        EXPECT_EQ(s.luminosity, 0.3) << service;
        EXPECT_EQ(s.diffuse, 1.0) << service;
    }
}

TEST_F(Lighter, StoredRecordOfAFreshInstance) {
    // Spelled out here instead of built with Record(), so a change of the stored layout cannot
    // hide behind the helper the other tests use on both sides.
    const std::string row = "0 0 100 0 0 64 0 0 255 255 255 \n\n";
    ExpectFreshRecords(shader, {"0 255 255 255 25 " + row + " " + row + " " + row}, {2048});
}

// Init rewrites the instance in place and Cleanup reverses the units, so the two have to be
// paired: a save between them would store fractions where the next load expects percentages and
// degrees.
TEST_F(Lighter, InitConvertsAndClampsAndCleanupConvertsBack) {
    Instance instance = shader.Create();
    OwnedInstance owned(shader, instance);
    shader.Load(instance,
                {Record(LightRow("180 250 2000 -5 40 5 1 1 300 0 65535", "a b", "c d"),
                        LightRow("0 -300 -1 20 0 2000 0 0 1 2 3"), LightRow(), "0 1 2 3 150")});
    shader.Init(instance);
    // Between init and cleanup the record shows fractions and radians.
    const std::string phase =
        FormatG(static_cast<float>(180 * 3.141592653589793 * 0.005555555555555556));
    EXPECT_EQ(SaveOf(instance), "0 1 2 3 1 " + phase + " 1 10 0 " + FormatG(40 * 0.01f) +
                                    " 16 1 1 255 0 255 a b\nc d\n" + " 0 -1 0 " +
                                    FormatG(20 * 0.01f) +
                                    " 0 1024 0 0 1 2 3 \n\n 0 0 1 0 0 64 0 0 255 255 255 \n\n");
    shader.Cleanup(instance);
    // Clamping is not undone. A contrast of 250 returns as 100, glossiness 5 as 16 and 2000 as
    // 1024, and colour 300 as 255, while values in range such as 180 degrees and 40 % come back as
    // they were.
    EXPECT_EQ(SaveOf(instance),
              Record(LightRow("180 100 1000 0 40 16 1 1 255 0 255", "a b", "c d"),
                     LightRow("0 -100 0 20 0 1024 0 0 1 2 3"), LightRow(), "0 1 2 3 100"));
}

// Reading stops at the first item that does not parse, and everything after it keeps its default.
// In "1 10 20" the switch, red and green are taken while blue stays 255 and the level 25. Only the
// one separating space is dropped before a tag, so further blanks belong to it.
TEST_F(Lighter, LoadReadsAsFarAsItCan) {
    const std::string fresh = Record();
    const struct {
        std::string record, saved;
    } cases[] = {
        {Record(LightRow("1 2 3 4 5 6 7 8 9 10 11", "  tag with spaces ", "ex clude")),
         Record(LightRow("1 2 3 4 5 6 7 8 9 10 11", "  tag with spaces ", "ex clude"))},
        {"", fresh},
        {"1 10 20", Record(LightRow(), LightRow(), LightRow(), "1 10 20 255 25")},
        {"0 1 2 3 4 x", Record(LightRow(), LightRow(), LightRow(), "0 1 2 3 4")},
        // The row ends before its tag: tag and exclusion of this row and the rows after empty.
        {"0 1 2 3 4 5 6 7 8 9 10 11 12 13 14",
         Record(LightRow("5 6 7 8 9 10 11 12 13 14 255"), LightRow(), LightRow(), "0 1 2 3 4")},
        {"0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15",
         Record(LightRow("5 6 7 8 9 10 11 12 13 14 15"), LightRow(), LightRow(), "0 1 2 3 4")},
        {"0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 Key",
         Record(LightRow("5 6 7 8 9 10 11 12 13 14 15", "Key"), LightRow(), LightRow(),
                "0 1 2 3 4")},
        {"0 1 2 3 4 -1 x",
         Record(LightRow("-1 0 100 0 0 64 0 0 255 255 255"), LightRow(), LightRow(), "0 1 2 3 4")},
    };
    for (const auto &c : cases) {
        Instance instance = shader.Create();
        OwnedInstance owned(shader, instance);
        shader.Load(instance, {c.record});
        EXPECT_EQ(SaveOf(instance), c.saved) << c.record;
    }

    // A tag of 300 characters keeps 255; the rest of its line becomes the exclusion.
    Instance instance = shader.Create();
    OwnedInstance owned(shader, instance);
    // 255 characters fit, the other 45 become the exclusion, and the record's own "x" ends up in
    // no row.
    const std::string longTag(300, 't');
    shader.Load(instance, {Record(LightRow(Defaults, longTag, "x"))});
    EXPECT_EQ(SaveOf(instance),
              Record(LightRow(Defaults, longTag.substr(0, 255), longTag.substr(255))));
}

// The rows of the target stay as they were: it keeps its light2 row, and the source's "Key" row
// does not appear in it.
TEST_F(Lighter, CopyCarriesOnlyTheAmbientSettings) {
    Instance from = shader.Create(), to = shader.Create();
    OwnedInstance ownedFrom(shader, from), ownedTo(shader, to);
    shader.Load(from, {Record(LightRow("1 2 3 4 5 6 7 8 9 10 11", "Key"), LightRow(), LightRow(),
                              "1 10 20 30 40")});
    shader.Load(to, {Record(LightRow(), LightRow("9 9 9 9 9 99 0 0 1 1 1", "Fill"))});
    shader.NewTime(to, 0, 2.5);
    shader.Copy(from, to);
    EXPECT_EQ(SaveOf(to), Record(LightRow(), LightRow("9 9 9 9 9 99 0 0 1 1 1", "Fill"), LightRow(),
                                 "1 10 20 30 40"));
}

TEST_F(Lighter, AllocationFailuresLeaveEverythingAsItWas) {
    Instance instance = shader.Create();
    OwnedInstance owned(shader, instance);
    RecordSink sink;
    const SceneWriter writer = sink.writer();
    RecordSource source({Record(LightRow("1 2 3 4 5 6 7 8 9 10 11"))});
    const SceneReader reader = source.reader();
    // 0 makes the very next allocation fail and -1 lifts the limit again. The sink and source are
    // set up before it, so just the three handler calls run under failure.
    FailAllocationsAfter(0);
    EXPECT_EQ(shader.shader.create(), nullptr);
    shader.shader.save(instance, &writer);
    shader.shader.load(instance, &reader);
    FailAllocationsAfter(-1);
    EXPECT_TRUE(sink.records.empty());
    // Load gives up before it takes a record from the source, which is why the instance still
    // holds its defaults.
    EXPECT_EQ(source.taken(), 0u);
    // Saving needs memory itself, so this check can only come after the limit is lifted.
    EXPECT_EQ(SaveOf(instance), Record());
}

TEST_F(Lighter, HandlerRecordAndDescription) {
    Instance instance = shader.Create();
    OwnedInstance owned(shader, instance);
    EXPECT_EQ(shader.Description(instance), "Glimmerkit - Lighter");
    EXPECT_EQ(shader.UseItems(instance), nullptr);
    EXPECT_EQ(shader.Flags(instance), 12u);
    // Starts zeroed, so the non-null newTime below must have been written by the activation with
    // 2. Activation with 1 is turned down with the result 1.
    ShaderHandler older{};
    EXPECT_EQ(Row("ShaderHandler", Server).activate(2, HostContext::Global, &older, nullptr), 0);
    EXPECT_EQ(older.useItems, nullptr);
    EXPECT_NE(older.newTime, nullptr);
    EXPECT_EQ(Row("ShaderHandler", Server).activate(1, HostContext::Global, &older, nullptr), 1);
}
