// Soft reflections' evaluate against its reference (soft_reflections_reference.h), bit for bit:
// the same rays in the same order, the same colour and transparency, the same random draws,
// over many samples and settings (jitter on and off, one ring and many, wide blur angles).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "soft_reflections_reference.h"
#include "support/test_host.h"

namespace {
struct CastRay {
    double start[3], direction[3];
};

// Colours and distances that follow the direction, so that a ray cast elsewhere shows in the
// colour too; a quarter of the rays miss.
class DirectionShading {
public:
    explicit DirectionShading(HostContext &host) {
        host.rayTrace = [this](const double start[3], const double direction[3], double color[3]) {
            rays.push_back(
                {{start[0], start[1], start[2]}, {direction[0], direction[1], direction[2]}});
            for (int c = 0; c < 3; ++c) color[c] = direction[c] * 0.75 + 0.5;
            const double distance = 3.0 + direction[0] * 2.0 - direction[2];
            return rays.size() % 4 == 3 ? -1.0 : distance;
        };
    }
    std::vector<CastRay> rays;
};

class SampleMaker {
public:
    explicit SampleMaker(ItemId object) : object_(object) {}

    ShadingSample Next() {
        ShadingSample s{};
        s.object = object_;
        for (int i = 0; i < 3; ++i) {
            s.worldPosition[i] = Uniform(-5.0, 5.0);
            s.raySource[i] = Uniform(-5.0, 5.0);
            s.normal[i] = Uniform(-1.0, 1.0);
            s.color[i] = Uniform(0.0, 1.0);
        }
        s.cosine = Uniform(-1.0, 1.0);
        s.mirror = engine_() % 3 == 0 ? 0.0 : Uniform(0.0, 1.0);
        s.transparency = Uniform(-0.2, 1.2);
        s.rayTrace = HostRayTrace;
        return s;
    }

private:
    double Uniform(double low, double high) {
        return low + (high - low) * (engine_() / 4294967296.0);
    }
    std::mt19937 engine_{7719u};
    ItemId object_;
};

bool SameRays(const std::vector<CastRay> &a, const std::vector<CastRay> &b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(CastRay)) == 0);
}

// What evaluate writes, compared bit for bit.
bool SameShading(const ShadingSample &a, const ShadingSample &b) {
    return std::memcmp(a.color, b.color, sizeof a.color) == 0 &&
           std::memcmp(&a.transparency, &b.transparency, sizeof a.transparency) == 0;
}

class SoftReflectionsEquivalence : public HostTest {
protected:
    SoftReflectionsEquivalence() { UseScene(R"({"objects": [{"name": "Mirror"}]})"); }

    Handler shader = HandlerOf("ShaderHandler", "Glimmerkit_SoftReflections");
    DirectionShading shading{*host};
};
}  // namespace

TEST_F(SoftReflectionsEquivalence, SamplesMatchTheReferenceBitForBit) {
    const char *settings[] = {
        "3 100 6 0 0 0 1 1 0 0",      // defaults
        "3 100 6 0 0 0 0 1 0 0",      // jitter off
        "6 100 4 1 1 0 1 3 5 8",      // rings, falloffs, brightness
        "2.5 75 12 1 0 1 0 2 3 0",    // traditional, unjittered rings
        "3 100 1 0 0 0 1 1 0 0",      // one ray per ring
        "360 100 5 0 1 1 1 2 0 4",    // the widest blur
        "170 50 3 0 0 0 1 4 0 0",     // jittered tilts beyond 180 degrees
        "3 0 6 0 0 0 1 1 0 0",        // only the surface's own mirror value
        "3 100 0 0 0 0 1 1 0 0",      // no cone
        "3 100 6 0 0 0 1 0 0 0",      // no rings
        "3 100 7 0 0 0 1 2 0 0",      // azimuth steps of 360 / 7 degrees
        "5 100 13 0 0 0 0 1 0 0",     // and of 360 / 13, unjittered
        "2 100 64 0 0 0 1 1 0 0",     // 64 rays per ring
        "2 100 63 0 0 0 1 2 0 0",     // 63 rays per ring on two rings
        "2 100 65 0 0 0 0 2 0 0",     // 65 rays per ring on two rings
        "10 100 40 0 0 0 1 1 2 0",    // many rays on one ring
        "10 100 300 1 1 1 0 2 0 6",   // many rays on two rings
        "4 100 65535 0 0 0 1 2 0 0",  // beyond the ray bound
    };
    const ItemId mirror = host->scene.FindByName(ItemKindObject, "Mirror")->id;
    for (const char *record : settings) {
        Instance instance = shader.Create();
        OwnedInstance owned(shader, instance);
        shader.Load(instance, {record});
        shader.Init(instance);
        const SoftReflectionsInstance &initialised =
            *static_cast<SoftReflectionsInstance *>(instance);
        SampleMaker samples(mirror);
        const int count = std::string(record).find("65535") != std::string::npos ? 2 : 300;
        int mismatches = 0;
        for (int n = 0; n < count; ++n) {
            const ShadingSample given = samples.Next();
            const std::int32_t seed = 1 + (n * 7919) % 2147483646;

            SeedRandom(seed);
            shading.rays.clear();
            ShadingSample shaded = given;
            shader.Evaluate(instance, shaded);
            const std::vector<CastRay> rays = shading.rays;
            const std::int32_t drawAfter = NextRandom();

            SeedRandom(seed);
            shading.rays.clear();
            ShadingSample expected = given;
            reference::EvaluateSoftReflections(initialised, &expected);
            const bool same = SameShading(shaded, expected) && SameRays(rays, shading.rays) &&
                              drawAfter == NextRandom();
            if (!same && ++mismatches <= 3) {
                ADD_FAILURE() << record << ": sample " << n << " differs from the reference";
            }
        }
        EXPECT_EQ(mismatches, 0) << record;
        shader.Cleanup(instance);
    }
}
