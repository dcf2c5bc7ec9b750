// Per-sample cost of the shaders, driven through their handler records as a render does.
#include <benchmark/benchmark.h>

#include "standin/module/handler.h"
#include "standin/services/host.h"

extern "C" ModuleHeader _mod_descrip;

namespace {
void BM_FresnelEvaluate(benchmark::State &state) {
    HostContext host;
    const LoadedModule module = LoadedModule::FromHeader(&_mod_descrip);
    const Handler shader(module, *module.Find("ShaderHandler", "Glimmerkit_Fresnel"));
    Instance instance = shader.Create();
    shader.Load(instance, {"20 80 50 10 0 3 0 1 75"});
    shader.Init(instance);
    ShadingSample sample{};
    double cosine = 0.0;
    for (auto _ : state) {
        sample.cosine = cosine;
        // Set again in each pass because the shader's result is read from this same field;
        // otherwise one pass would feed the next.
        sample.diffuse = 0.5;
        shader.Evaluate(instance, sample);
        benchmark::DoNotOptimize(sample.diffuse);
        // Sweeps the cosine from 0 to about 1 in roughly a thousand steps and then starts over, so
        // the time is an average over the angles.
        cosine = cosine < 1.0 ? cosine + 0.001 : 0.0;
    }
    shader.Cleanup(instance);
    shader.Destroy(instance);
}
BENCHMARK(BM_FresnelEvaluate);
}  // namespace
