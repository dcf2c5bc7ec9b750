// Soft reflections' evaluate with a ray function that does nothing but answer: the time per
// cast ray is the shader's own (plus the host's item lookups it makes per sample).
#include <benchmark/benchmark.h>

#include "standin/module/handler.h"
#include "standin/services/host.h"

extern "C" ModuleHeader _mod_descrip;

namespace {
double TrivialRayTrace(const double *, const double direction[3], double color[3]) {
    for (int c = 0; c < 3; ++c) color[c] = direction[c] * 0.5 + 0.5;
    return 2.0;
}

void SoftReflectionsPerRay(benchmark::State &state, const char *record) {
    HostContext host(Scene::FromJson(R"({"objects": [{"name": "Mirror"}]})"));
    const LoadedModule module = LoadedModule::FromHeader(&_mod_descrip);
    const Handler shader(module, *module.Find("ShaderHandler", "Glimmerkit_SoftReflections"));
    Instance instance = shader.Create();
    shader.Load(instance, {record});
    shader.Init(instance);

    ShadingSample sample{};
    sample.object = host.scene.FindByName(ItemKindObject, "Mirror")->id;
    sample.worldPosition[2] = 5.0;
    sample.normal[1] = 0.3;
    sample.normal[2] = -1.0;
    sample.cosine = 0.7;
    sample.rayTrace = TrivialRayTrace;
    const double rays = static_cast<double>(state.range(0));
    for (auto _ : state) {
        sample.color[0] = sample.color[1] = sample.color[2] = 0.5;
        sample.transparency = 0.0;
        shader.Evaluate(instance, sample);
        benchmark::DoNotOptimize(sample.color[0]);
        sample.worldPosition[0] =
            sample.worldPosition[0] < 1.0 ? sample.worldPosition[0] + 1e-3 : 0.0;
    }
    state.counters["time_per_ray"] = benchmark::Counter(
        rays, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    shader.Cleanup(instance);
    shader.Destroy(instance);
}

// Defaults: 6 rays on 1 ring plus the mirror ray.
BENCHMARK_CAPTURE(SoftReflectionsPerRay, defaults, "3 100 6 0 0 0 1 1 0 0")->Arg(7);
// 16 rays on 4 rings plus the mirror ray.
BENCHMARK_CAPTURE(SoftReflectionsPerRay, rings_16x4, "3 100 16 0 0 0 1 4 0 0")->Arg(65);
}  // namespace
