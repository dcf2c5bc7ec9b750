/*
 * Runs the soft reflections shader through a test host and checks the rays it casts, the samples
 * it shades, the records it stores and its settings panel. A test builds a sample and a settings
 * record, shades once, then compares what the recorder gathered and what came back with values
 * worked out by hand. The recorder keeps adding rays from one shading to the next, so tests that
 * loop over cases clear it first. Jittered directions depend on the random seed set by the
 * fixture, so the tests that expect exact jittered rays must shade before anything else draws a
 * number.
 */
#include "shaders/soft_reflections.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/memory.h"
#include "common/random_wave.h"
#include "ray_recorder.h"
#include "standin/module/records.h"
#include "support/shade_once.h"
#include "support/test_host.h"

namespace {
constexpr char Server[] = "Glimmerkit_SoftReflections";

// The settings records used below hold, in this order: blur angle, reflectivity in percent, rays
// per ring, the flags for brightness to reflectivity, brightness to transparency and traditional
// colour, the jitter flag, the number of rings, the reflectivity falloff and the transparency
// falloff.
class SoftReflections : public HostTest {
protected:
    SoftReflections() {
        UseScene(R"({"objects": [{"name": "Floor"}, {"name": "Mirror"}]})");
        // The fixture is built anew for each test, so every test starts from the same draw
        // whatever ran before it. The hand-worked jitter factors of 1.36 and 1.48 hold for this
        // seed alone.
        SeedRandom(123459876);
    }

    // A sample on the mirror seen from the origin: with a zero cosine the mirror direction is
    // the viewing direction (1, 1, 1) / sqrt 3.
    ShadingSample Sample() const {
        // Fields not set below stay zero. A zero own mirror value means that the reflection
        // strength comes from the record's reflectivity alone, and a zero ray source puts the
        // viewer at the origin.
        ShadingSample s{};
        s.object = host->scene.FindByName(ItemKindObject, "Mirror")->id;
        s.worldPosition[0] = s.worldPosition[1] = s.worldPosition[2] = 1.0;
        s.normal[2] = -1.0;
        s.color[0] = 1.0;
        s.color[1] = 0.5;
        s.transparency = 0.3;
        s.rayTrace = HostRayTrace;
        return s;
    }

    // Looking straight along +Z: heading and pitch of the mirror direction are 0.
    ShadingSample AlongZ() const {
        // With both angles zero the last two turns of a cone ray change nothing, so the expected
        // directions need only the ring's tilt and the azimuth.
        ShadingSample s = Sample();
        s.worldPosition[0] = s.worldPosition[1] = 0.0;
        s.worldPosition[2] = 5.0;
        return s;
    }

    // The stored record after a render's init and cleanup.
    std::string AfterRender(const std::string &record) {
        // Init has to follow Load, since it limits the settings that were loaded. Saving after
        // Cleanup shows that the limited values stay in the instance.
        Instance instance = shader.Create();
        OwnedInstance owned(shader, instance);
        shader.Load(instance, {record});
        shader.Init(instance);
        shader.Cleanup(instance);
        return shader.Save(instance)[0];
    }

    Handler shader = HandlerOf("ShaderHandler", Server);
    // Needs the host of the base class, which is complete before the members of this class are
    // built.
    RayRecorder recorder{*host};
};

// A tolerance of 0 asks for equal values, as EXPECT_NEAR passes when the difference does not
// exceed the tolerance.
void ExpectNearVector(const std::array<double, 3> &actual, const std::array<double, 3> &expected,
                      double tolerance, const std::string &what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " [" << i << "]";
}
}  // namespace

TEST_F(SoftReflections, DefaultCastsTheMirrorRayThenSixJitteredConeRays) {
    // The empty record leaves the defaults: 6 rays on one ring plus the mirror ray make 7.
    Shaded(shader, "", Sample());
    ASSERT_EQ(recorder.rays.size(), 7u);
    const double k = 1.0 / std::sqrt(3.0);
    const std::array<double, 3> mirror{k, k, k};
    for (const RecordedRay &ray : recorder.rays)
        ExpectNearVector(ray.start, {1, 1, 1}, 0.0, "start");
    ExpectNearVector(recorder.rays[0].direction, mirror, 1e-15, "mirror ray");

    // First draw from the initial seed: 520932930 >> 16 = 7948; 6 rays give the percentage
    // 100 - 100 / 6 = 84, and 7948 mod 84 = 52, so J = (84 + 52) x 0.01.
    const double tilt = 3.0 * static_cast<double>(136 * 0.01f);
    // Heading and pitch of (1, 1, 1): atan2(1, 1) is 45 degrees, and the pitch is taken against
    // the length sqrt 2 of the X and Z parts, about 35.26 degrees.
    const double h = Radians(45.0), p = std::atan2(1.0, std::sqrt(2.0));
    const double t = Radians(tilt);
    // (0, 0, 1) tilted about X: (0, -sin t, cos t); azimuth 0; about X by -p; about Y by h.
    const double y = -std::sin(t) * std::cos(p) + std::cos(t) * std::sin(p);
    const double z = std::sin(t) * std::sin(p) + std::cos(t) * std::cos(p);
    ExpectNearVector(recorder.rays[1].direction, {z * std::sin(h), y, z * std::cos(h)}, 1e-12,
                     "first cone ray");

    // Every cone ray lies between 0.84 and 1.67 times the ring's tilt of 3 degrees from the
    // mirror direction.
    for (std::size_t i = 1; i < 7; ++i) {
        const double angle = Degrees(std::acos(Dot(recorder.rays[i].direction, mirror)));
        // The remainder of a draw runs from 0 to 83, so the factor lies between 0.84 and (84 + 83)
        // x 0.01 = 1.67. Times 3 degrees that gives 2.52 and 5.01; the margin takes up the
        // rounding of the float factor and of acos.
        EXPECT_GE(angle, 2.52 - 1e-6) << i;
        EXPECT_LE(angle, 5.01 + 1e-6) << i;
    }
}

// For a single ray the formula 100 - 100 / rays would give 0, and a draw cannot be reduced modulo
// 0.
TEST_F(SoftReflections, OneRayPerRingJittersWithTheWholePercentage) {
    // radialSamples 1 keeps the percentage at 100: 7948 mod 100 = 48, J = 1.48.
    Shaded(shader, "3 100 1 0 0 0 1 1 0 0", AlongZ());
    ASSERT_EQ(recorder.rays.size(), 2u);
    // The factor is rounded to float before it is widened. Writing 1.48 as a double would move the
    // angle by about 1e-9, more than the tolerance of 1e-12 allows.
    const double t = Radians(3.0 * static_cast<double>(148 * 0.01f));
    ExpectNearVector(recorder.rays[1].direction, {0.0, -std::sin(t), std::cos(t)}, 1e-12, "cone");
}

TEST_F(SoftReflections, UnjitteredRingsRepeatExactly) {
    // Blur 6 over 2 rings of 4 rays: ring tilts 3 and 6 degrees, azimuths 0, 90, 180, 270.
    const std::string record = "6 100 4 0 0 0 0 2 0 0";
    Shaded(shader, record, AlongZ());
    ASSERT_EQ(recorder.rays.size(), 9u);
    ExpectNearVector(recorder.rays[0].direction, {0, 0, 1}, 0.0, "mirror ray");
    for (int ring = 1; ring <= 2; ++ring) {
        for (int j = 0; j < 4; ++j) {
            const double t = Radians(3.0 * ring), phi = Radians(90.0 * j);
            // Rays come ring by ring after the mirror ray, so ring 2, ray 3 is at 4 + 3 + 1 = 8,
            // the last of the nine. The azimuth turns from -Y towards -X: at 90 degrees the
            // direction is (-sin t, 0, cos t).
            ExpectNearVector(
                recorder.rays[(ring - 1) * 4 + j + 1].direction,
                {-std::sin(t) * std::sin(phi), -std::sin(t) * std::cos(phi), std::cos(t)}, 1e-12,
                "ring " + std::to_string(ring) + " ray " + std::to_string(j));
        }
    }
    // Copied before the recorder is cleared. The generator is not seeded again for the second
    // shading, so a direction that depended on a draw would differ in the exact comparison below.
    const std::vector<RecordedRay> first = recorder.rays;
    recorder.rays.clear();
    Shaded(shader, record, AlongZ());
    ASSERT_EQ(recorder.rays.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(recorder.rays[i].direction, first[i].direction);
}

// The count is rays per ring times rings, plus the mirror ray: 16 x 4 + 1 = 65. A zero in either
// factor leaves just that 1.
TEST_F(SoftReflections, RayCountFollowsRingsAndRays) {
    const struct {
        const char *record;
        std::size_t rays;
    } cases[] = {
        {"3 100 6 0 0 0 1 1 0 0", 7},
        {"3 100 0 0 0 0 1 1 0 0", 1},  // no rays per ring: the mirror ray alone
        {"3 100 6 0 0 0 1 0 0 0", 1},  // no rings
        {"3 100 16 0 0 0 1 4 0 0", 65},
    };
    for (const auto &c : cases) {
        recorder.rays.clear();
        Shaded(shader, c.record, Sample());
        EXPECT_EQ(recorder.rays.size(), c.rays) << c.record;
    }
}

// The strength m is fR x (reflectivity + own mirror value), multiplied by the brightness b if that
// flag is set, and then clamped to 0..1. A falloff of 0 switches its effect off: fR is then 1 and
// fT is 0. The transparency grows by m x fT, and by m x (1 - b) when its brightness flag is set.
TEST_F(SoftReflections, ReflectionStrengthFallsOffAndFollowsBrightness) {
    // Sample colour (1, 0.5, 0), transparency 0.3, own mirror value 0 unless given.
    const auto hitAt = [](double d) { return [d](std::size_t) { return d; }; };
    // Ray 0 is the mirror ray. A negative distance means a miss, which counts as the full falloff
    // distance.
    const auto mirrorOnly = [](std::size_t k) { return k == 0 ? 2.0 : -1.0; };
    const struct {
        const char *what;
        const char *record;
        std::function<double(std::size_t)> distance;
        // Given to every ray, misses too, so the average over the rays is this same colour however
        // many are cast.
        std::array<double, 3> hit;
        double mirror;
        double m;  // expected reflection strength
        bool traditional;
        double transparency;
    } cases[] = {
        {"defaults", "", hitAt(1), {0.2, 0.4, 0.6}, 0, 1.0, false, 0.3},
        {"traditional at 50 %",
         "3 50 6 0 0 1 1 1 0 0",
         hitAt(1),
         {0.2, 0.4, 0.6},
         0,
         0.5,
         true,
         0.3},
        {"all miss, reflectivity falloff",
         "3 100 6 0 0 0 1 1 10 0",
         hitAt(-1),
         {0.2, 0.4, 0.6},
         0,
         0.0,
         false,
         0.3},
        // fT = 1 when every ray misses: the transparency grows by the whole m.
        {"all miss, transparency falloff",
         "3 50 6 0 0 0 1 1 0 5",
         hitAt(-1),
         {0.2, 0.4, 0.6},
         0,
         0.5,
         false,
         0.8},
        // fR = 1 - 2 / 8.
        {"hits at 2, falloff 8",
         "3 100 6 0 0 0 1 1 8 0",
         hitAt(2),
         {0.2, 0.4, 0.6},
         0,
         0.75,
         false,
         0.3},
        // Mirror ray at 2, six misses clipped to 7: fR = 1 - (44 / 7) / 7 = 5 / 49.
        {"mixed distances",
         "3 100 6 0 0 0 1 1 7 0",
         mirrorOnly,
         {0.2, 0.4, 0.6},
         0,
         5.0 / 49.0,
         false,
         0.3},
        // fT = 2 / 8 with m = 1.
        {"transparency falloff 8",
         "3 100 6 0 0 0 1 1 0 8",
         hitAt(2),
         {0.2, 0.4, 0.6},
         0,
         1.0,
         false,
         0.55},
        // b = (0.2 + 0.4 + 0.6) / 3 = 0.4.
        {"brightness to reflectivity",
         "3 100 6 1 0 0 1 1 0 0",
         hitAt(1),
         {0.2, 0.4, 0.6},
         0,
         0.4,
         false,
         0.3},
        // Transparency 0.3 + 1 x (1 - 0.4).
        {"brightness to transparency",
         "3 100 6 0 1 0 1 1 0 0",
         hitAt(1),
         {0.2, 0.4, 0.6},
         0,
         1.0,
         false,
         0.9},
        // m = 1.5 x 0.5: the clamp comes after the brightness.
        {"own mirror value",
         "3 100 6 1 0 0 1 1 0 0",
         hitAt(1),
         {0.5, 0.5, 0.5},
         0.5,
         0.75,
         false,
         0.3},
    };
    for (const auto &c : cases) {
        recorder.rays.clear();
        // The recorder keeps its distances and colour until they are replaced, so both are set for
        // each case.
        recorder.distanceOf = c.distance;
        recorder.hitColor = c.hit;
        ShadingSample sample = Sample();
        sample.mirror = c.mirror;
        const ShadingSample before = sample;
        const ShadingSample after = Shaded(shader, c.record, sample);
        for (int i = 0; i < 3; ++i) {
            // Traditional shading keeps the surface's own colour whole and adds to it, so a
            // channel may pass 1: at m = 0.5 red becomes 1 + 0.5 x 0.2 = 1.1, where the blend
            // would give 0.5 + 0.1 = 0.6.
            const double own = before.color[i];
            const double expected =
                c.traditional ? own + c.m * c.hit[i] : (1 - c.m) * own + c.m * c.hit[i];
            EXPECT_NEAR(after.color[i], expected, 1e-12) << c.what << " channel " << i;
        }
        EXPECT_NEAR(after.transparency, c.transparency, 1e-7) << c.what;
    }
}

// With all rays missing at a falloff of 10, fR is 1 - 10 / 10 = 0 and so is m, yet the
// transparency is still written back clamped. This differs from a sample with neither reflectivity
// nor mirror value, which is left before any ray is cast and keeps its transparency as it is.
TEST_F(SoftReflections, TransparencyIsClampedEvenWithoutReflection) {
    recorder.distanceOf = [](std::size_t) { return -1.0; };
    const struct { double in, out; } cases[] = {{1.4, 1.0}, {-0.5, 0.0}};
    for (const auto &c : cases) {
        ShadingSample sample = Sample();
        sample.transparency = c.in;
        EXPECT_EQ(Shaded(shader, "3 100 6 0 0 0 1 1 10 0", sample).transparency, c.out) << c.in;
    }
}

TEST_F(SoftReflections, SamplesItCannotShadeStayUntouched) {
    // Compares the whole sample, not just colour and transparency, and also requires that no ray
    // was cast.
    const auto unchanged = [&](const char *what, const std::string &record, ShadingSample sample) {
        recorder.rays.clear();
        const ShadingSample after = Shaded(shader, record, sample);
        EXPECT_EQ(std::memcmp(&after, &sample, sizeof sample), 0) << what;
        EXPECT_TRUE(recorder.rays.empty()) << what;
    };
    unchanged("no reflectivity, no mirror value", "3 0 6 0 0 0 1 1 0 0", Sample());
    ShadingSample gone = Sample();
    gone.object = 9999;
    unchanged("object not in the scene", "", gone);

    // The evaluation's work memory cannot be had.
    for (const char *record : {"3 100 6 0 0 0 1 1 0 0", "3 100 6 0 0 0 1 3 0 0"}) {
        Instance instance = shader.Create();
        OwnedInstance owned(shader, instance);
        shader.Load(instance, {record});
        shader.Init(instance);
        ShadingSample sample = Sample();
        const ShadingSample before = sample;
        // The instance is driven by hand here because allocations may fail only once Create, Load
        // and Init are done. They are allowed again straight after Evaluate, before the checks
        // need memory of their own.
        FailAllocationsAfter(0);
        shader.Evaluate(instance, sample);
        FailAllocationsAfter(-1);
        EXPECT_EQ(std::memcmp(&before, &sample, sizeof sample), 0) << record;
    }

    // Comes last because the service is not brought back: without it, the cases above would pass
    // for the wrong reason.
    host->Withdraw(ServiceItemInfo);
    unchanged("no item info", "", Sample());
}

// Init limits the blur angle to 0..360 and the reflectivity to 0..100, and raises negative
// falloffs to 0.
TEST_F(SoftReflections, InitClampsTheStoredSettings) {
    const struct {
        const char *record, *afterRender;
    } cases[] = {
        {"400 150 6 0 0 0 1 1 -5 -2", "360 100 6 0 0 0 1 1 0 0"},
        {"-3 -20 6 0 0 0 1 1 4 2", "0 0 6 0 0 0 1 1 4 2"},
        // The ray bound limits the rays cast, never the counts stored.
        {"3 100 1000 0 0 0 0 100 0 0", "3 100 1000 0 0 0 0 100 0 0"},
        {"3 100 1000 0 0 0 1 1000 0 0", "3 100 1000 0 0 0 1 1000 0 0"},
        {"3 100 65535 0 0 0 1 2 0 0", "3 100 65535 0 0 0 1 2 0 0"},
        {"3 100 65535 0 0 0 1 0 0 0", "3 100 65535 0 0 0 1 0 0 0"},
    };
    for (const auto &c : cases) EXPECT_EQ(AfterRender(c.record), c.afterRender) << c.record;
}

// Beyond 65534 cone rays, the rays per ring are cut first, and the rings only if the product is
// still too large. A record with no rings has a product of 0, so even 65535 rays per ring stay
// within the bound.
TEST_F(SoftReflections, RaysCastAreBoundedTo65535) {
    const struct {
        const char *record;
        std::size_t rays;
    } cases[] = {
        {"3 100 65535 0 0 0 0 0 0 0", 1},       // within the bound: the mirror ray alone
        {"3 100 65534 0 0 0 0 1 0 0", 65535},   // within the bound: 65534 + 1
        {"3 100 65535 0 0 0 0 2 0 0", 65535},   // 65534 rays per ring, 65534 / 65534 = 1 ring
        {"3 100 1000 0 0 0 0 100 0 0", 65001},  // 65534 / 1000 = 65 rings of 1000 rays, + 1
    };
    for (const auto &c : cases) {
        recorder.rays.clear();
        Shaded(shader, c.record, AlongZ());
        EXPECT_EQ(recorder.rays.size(), c.rays) << c.record;
    }
    // Unjittered, the outer of the 65 rings lies at the blur angle, 65 x 3 / 65 = 3 degrees.
    const double outer = Degrees(std::acos(recorder.rays.back().direction[2]));
    // Reads the rays left by the last case, so the 1000 x 100 record must stay last in the table.
    // The step between rings comes from the 65 rings cast; divided by the 100 stored, it would put
    // the outer ring at 65 x 0.03 = 1.95 degrees.
    EXPECT_NEAR(outer, 3.0, 1e-9);
}

// The two values differ by 64, which is present when brightness changes the transparency or the
// transparency falloff is not 0; a reflectivity falloff alone does not add it. Flags are asked for
// after Load, without Init.
TEST_F(SoftReflections, FlagsTellWhetherTransparencyIsWritten) {
    const struct {
        const char *record;
        std::uint32_t flags;
    } cases[] = {{"3 100 6 0 0 0 1 1 5 0", 1026},
                 {"3 100 6 0 1 0 1 1 0 0", 1090},
                 {"3 100 6 0 0 0 1 1 0 0.5", 1090}};
    for (const auto &c : cases) {
        Instance instance = shader.Create();
        OwnedInstance owned(shader, instance);
        shader.Load(instance, {c.record});
        EXPECT_EQ(shader.Flags(instance), c.flags) << c.record;
    }
}

TEST_F(SoftReflections, StoredRecordRoundTripsAndKeepsWhatIsNotRead) {
    ExpectFreshRecords(shader, {"3 100 6 0 0 0 1 1 0 0"}, {128});
    // Each pair is the record loaded and the record saved from it. Reading stops at the first
    // field that is not a plain decimal number, and that field and those after it keep their
    // defaults: "1 x 9" sets the blur angle to 1 but never reaches the 9, and "0x1p3" leaves it at
    // 3 rather than taking the leading 0. A flag of 65536 has its low 16 bits at 0 and so reads as
    // off.
    ExpectRoundTrips(
        shader,
        {
            {{"2.5 75 12 1 1 1 0 3 1.5e-5 2e6"}, {"2.5 75 12 1 1 1 0 3 1.5e-005 2e+006"}},
            // Flags are any non-zero 16-bit number; the record ending early keeps the rest.
            {{"5 50 4 7"}, {"5 50 4 1 0 0 1 1 0 0"}},
            {{"5 50 4 65536 1"}, {"5 50 4 0 1 0 1 1 0 0"}},
            {{""}, {"3 100 6 0 0 0 1 1 0 0"}},
            {{"1 x 9"}, {"1 100 6 0 0 0 1 1 0 0"}},
            // Numbers are decimal: a hexadecimal float, inf or nan stops the reading there.
            {{"0x1p3 50 2"}, {"3 100 6 0 0 0 1 1 0 0"}},
            {{"2 nan 4"}, {"2 100 6 0 0 0 1 1 0 0"}},
            {{"2 50 4 0 0 0 0 2 inf 1"}, {"2 50 4 0 0 0 0 2 0 0"}},
        },
        AlsoCopied::Yes);
}

TEST_F(SoftReflections, HandlerRecordAndDescription) {
    // The handler asked for with 2 leaves useItems null, so a caller has to test the pointer
    // before calling it.
    const Handler v2 = HandlerOf("ShaderHandler", Server, 2);
    EXPECT_EQ(v2.shader.useItems, nullptr);
    EXPECT_NE(shader.shader.useItems, nullptr);
    Instance instance = shader.Create();
    OwnedInstance owned(shader, instance);
    EXPECT_EQ(shader.shader.useItems(instance), nullptr);
    EXPECT_EQ(shader.Description(instance), "Glimmerkit - Soft reflections");
}

TEST_F(SoftReflections, PanelAlignsNumbersAndStoresOnAcceptOnly) {
    Instance instance = shader.Create();
    OwnedInstance owned(shader, instance);
    // Cancelling is no failure: the status is still StatusOk, while the 9 typed into the panel
    // never reaches the instance.
    EXPECT_EQ(
        RunInterface("ShaderInterface", Server, instance, {Set("Blur angle:", "9"), Cancel()}),
        StatusOk);
    EXPECT_EQ(shader.Save(instance)[0], "3 100 6 0 0 0 1 1 0 0");

    const PanelState *panel =
        ExpectOpenedPanel("Glimmerkit - Soft reflections",
                          {
                              {ControlTypeFloat, "Reflectivity (%):"},
                              {ControlTypeFloat, "Blur angle:"},
                              {ControlTypeNumber, "Radial samples:"},
                              {ControlTypeNumber, "Angle steps:"},
                              {ControlTypeFloat, "Reflectivity falloff:"},
                              {ControlTypeFloat, "Transparency falloff:"},
                              {ControlTypeBool, "Jittered sampling"},
                              {ControlTypeBool, "Change reflectivity with reflected brightness"},
                              {ControlTypeBool, "Change transparency with reflected brightness"},
                              {ControlTypeBool, "Use traditional Lightwave reflectivity"},
                          });
    ASSERT_NE(panel, nullptr);
    // The numeric fields end their labels at column 150, the check boxes sit at 10.
    const std::int32_t x[] = {150 - 17 * PanelCharWidth,
                              150 - 11 * PanelCharWidth,
                              150 - 15 * PanelCharWidth,
                              150 - 12 * PanelCharWidth,
                              150 - 21 * PanelCharWidth,
                              150 - 21 * PanelCharWidth,
                              10,
                              10,
                              10,
                              10};
    for (std::size_t i = 0; i < 10; ++i) {
        // A label's start is 150 less its length in characters times the character width; "Blur
        // angle:" has 11.
        EXPECT_EQ(panel->controls[i]->x, x[i]) << i;
        if (i > 0) {
            EXPECT_GT(panel->controls[i]->y, panel->controls[i - 1]->y) << i;
        }
    }
    // The indices follow the panel's order, not the record's: 0 is the reflectivity, 2 the rays
    // per ring and 6 the jitter box. Control 1 is the one the cancelled run changed.
    EXPECT_EQ(panel->controls[0]->number, 100.0);
    EXPECT_EQ(panel->controls[2]->integer, 6);
    EXPECT_EQ(panel->controls[6]->integer, 1);

    // Accepted without range checks; counts keep their low 16 bits, check boxes store 1.
    EXPECT_EQ(RunInterface("ShaderInterface", Server, instance,
                           {Set("Reflectivity (%):", "150"), Set("Blur angle:", "2.5"),
                            Set("Radial samples:", "65537"), Set("Angle steps:", "3"),
                            Set("Reflectivity falloff:", "-1"), Set("Transparency falloff:", "4"),
                            Set("Jittered sampling", "0"),
                            Set("Change reflectivity with reflected brightness", "5"),
                            Set("Change transparency with reflected brightness", "1"),
                            Set("Use traditional Lightwave reflectivity", "1")}),
              StatusOk);
    // 65537 is 65536 + 1, so 1 ray per ring is stored, and the 5 given to a check box becomes 1.
    // The 150 % and the falloff of -1 stay as typed, because their limits are applied at init.
    EXPECT_EQ(shader.Save(instance)[0], "2.5 150 1 1 1 1 0 3 -1 4");
}

TEST_F(SoftReflections, PanelNeedsItsServices) {
    Instance instance = shader.Create();
    OwnedInstance owned(shader, instance);
    host->Withdraw(ServicePanels);
    EXPECT_EQ(RunInterface("ShaderInterface", Server, instance), StatusServiceMissing);
    ExpectMessages(
        {{"error",
          {"Unable to activate global LWPanelServices", "     please add plugin lwpanels.p"}}});
    // The panels are still withdrawn, so the second attempt fails in the same way. With nowhere to
    // send the text, the status alone reports it, and the message count stays at the 1 from the
    // first attempt.
    host->Withdraw(ServiceMessages);
    EXPECT_EQ(RunInterface("ShaderInterface", Server, instance), StatusServiceMissing);
    EXPECT_EQ(host->messages.size(), 1u);
}
