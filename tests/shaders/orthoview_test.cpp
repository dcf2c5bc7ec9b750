/*
 * Checks two variants of a handler that replaces a sample's colour with what one ray along the
 * inverted normal sees; the alpha variant also turns hit or miss into transparency. The fixture
 * loads a scene with one object, and the recorder answers each ray with a chosen distance and
 * keeps its start and direction for comparison. Samples whose object cannot be looked up have to
 * come back unchanged.
 */
#include "shaders/orthoview.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ray_recorder.h"
#include "support/shade_once.h"
#include "support/test_host.h"

namespace {
class OrthoView : public HostTest {
protected:
    // Members are initialised before this body runs, so the recorder is already tied to the host
    // when the scene is loaded.
    OrthoView() { UseScene(R"({"objects": [{"name": "Window"}]})"); }

    ShadingSample Sample() const {
        ShadingSample s{};
        // The pointer is used unchecked, so the scene has to contain "Window". It is read from the
        // host directly and still works after the item service is withdrawn.
        s.object = host->scene.FindByName(ItemKindObject, "Window")->id;
        s.worldPosition[0] = 1.0;
        s.worldPosition[1] = 2.0;
        s.worldPosition[2] = 3.0;
        // Deliberately not of unit length, so a normalised ray direction would show up as a
        // difference.
        s.normal[1] = 0.5;
        s.normal[2] = -2.0;
        s.color[0] = s.color[1] = s.color[2] = 0.9;
        s.luminosity = 0.1;
        s.diffuse = 0.8;
        s.transparency = 0.6;
        s.rayTrace = HostRayTrace;
        return s;
    }

    Handler plain = HandlerOf("ShaderHandler", "Glimmerkit_RoderOr");
    Handler alpha = HandlerOf("ShaderHandler", "Glimmerkit_RoderOr_Alpha");
    RayRecorder recorder{*host};
};
}  // namespace

// A negative distance means a miss, and 0 still counts as a hit. The plain variant keeps the
// incoming transparency of 0.6 in both cases.
TEST_F(OrthoView, LooksAlongTheInvertedNormalUnlit) {
    const struct {
        const char *what;
        bool withAlpha;
        double distance;
        double transparency;
    } cases[] = {
        {"plain, hit", false, 3.0, 0.6},  {"plain, miss", false, -1.0, 0.6},
        {"alpha, hit", true, 3.0, 0.0},   {"alpha, hit at 0", true, 0.0, 0.0},
        {"alpha, miss", true, -1.0, 1.0},
    };
    for (const auto &c : cases) {
        recorder.rays.clear();
        recorder.distanceOf = [&c](std::size_t) { return c.distance; };
        const ShadingSample s = Shaded(c.withAlpha ? alpha : plain, "", Sample());
        ASSERT_EQ(recorder.rays.size(), 1u) << c.what;
        EXPECT_EQ(recorder.rays[0].start, (std::array<double, 3>{1, 2, 3})) << c.what;
        // The normal negated, not normalised.
        EXPECT_EQ(recorder.rays[0].direction, (std::array<double, 3>{0, -0.5, 2})) << c.what;
        // The ray's colour is taken over on a miss as well; the incoming 0.9 never survives.
        EXPECT_EQ(s.color[0], 0.2) << c.what;
        EXPECT_EQ(s.color[2], 0.6) << c.what;
        EXPECT_EQ(s.luminosity, 1.0) << c.what;
        EXPECT_EQ(s.diffuse, 0.0) << c.what;
        EXPECT_EQ(s.transparency, c.transparency) << c.what;
    }
}

TEST_F(OrthoView, SampleOfAnUnlistedObjectStaysAsItCame) {
    for (const Handler *shader : {&plain, &alpha}) {
        ShadingSample sample = Sample();
        sample.object = 4242;
        const ShadingSample after = Shaded(*shader, "", sample);
        // Comparing the bytes covers every field, including those no other test looks at.
        EXPECT_EQ(std::memcmp(&after, &sample, sizeof sample), 0);
    }
    host->Withdraw(ServiceItemInfo);
    const ShadingSample sample = Sample();
    const ShadingSample after = Shaded(alpha, "", sample);
    EXPECT_EQ(std::memcmp(&after, &sample, sizeof sample), 0);
    EXPECT_TRUE(recorder.rays.empty());
}

TEST_F(OrthoView, FlagsDescriptionsAndPlaceholderCopies) {
    Instance a = plain.Create();
    Instance b = alpha.Create();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(plain.Flags(a), 1038u);
    // 1102 is 1038 plus the bit 64, which only the alpha variant reports.
    EXPECT_EQ(alpha.Flags(b), 1102u);
    EXPECT_EQ(plain.Description(a), "Glimmerkit - OrthoView");
    EXPECT_EQ(alpha.Description(b), "Glimmerkit - OrthoView with Alpha");
    // Both variants share their create and copy functions, so an instance of one can be copied
    // into one of the other below.
    EXPECT_EQ(plain.shader.copy, alpha.shader.copy);
    EXPECT_EQ(plain.shader.create, alpha.shader.create);
    EXPECT_EQ(plain.Save(a), std::vector<std::string>{});
    EXPECT_EQ(alpha.shader.useItems(b), nullptr);

    // Either copy outlives the other.
    alpha.Copy(a, b);
    plain.Destroy(a);
    ShadingSample sample = Sample();
    alpha.Evaluate(b, sample);
    // The sample came in with 0.6, so 0 shows that b still traces its ray after a was destroyed.
    EXPECT_EQ(sample.transparency, 0.0);
    alpha.Destroy(b);
}
