// The Lighter's cost: evaluate over three lights (two tagged, one default) and one preview
// drawing, driven through the handler record and the panel as the host drives them.
#include <benchmark/benchmark.h>

#include "standin/module/handler.h"
#include "standin/panels/panels.h"
#include "standin/services/host.h"

extern "C" ModuleHeader _mod_descrip;

namespace {
constexpr char Record[] =
    "0 255 255 255 25 0 20 100 0 50 32 0 0 255 255 255 Key\n\n 0 0 150 10 30 16 1 1 255 128 0 "
    "Rim\n\n 0 0 100 0 0 64 0 0 255 255 255 \nFill\n";

void BM_LighterEvaluateThreeLights(benchmark::State &state) {
    HostContext host(Scene::FromJson(R"({"objects": [{"name": "Ball"}],
        "lights": [{"name": "KeyLight", "rotation": [30, 20, 0]},
                   {"name": "RimLight", "rotation": [150, -10, 0]},
                   {"name": "Sun", "rotation": [0, 45, 0]}]})"));
    const LoadedModule module = LoadedModule::FromHeader(&_mod_descrip);
    const Handler shader(module, *module.Find("ShaderHandler", "Glimmerkit_Lighter"));
    Instance instance = shader.Create();
    shader.Load(instance, {Record});
    shader.Init(instance);
    ShadingSample sample{};
    sample.object = host.scene.FindByName(ItemKindObject, "Ball")->id;
    sample.raySource[2] = -5.0;
    sample.illuminate = HostIlluminate;
    sample.rayTrace = HostRayTrace;
    // A fixed answer keeps the scene's own illumination out of the measurement.
    host.illuminate = [](ItemId, const double *, double direction[3], double color[3]) {
        direction[0] = 0.3;
        direction[1] = -0.5;
        direction[2] = 0.8;
        color[0] = color[1] = color[2] = 1.0;
        return true;
    };
    for (auto _ : state) {
        sample.normal[0] = 0.1;
        sample.normal[2] = -1.0;
        sample.color[0] = sample.color[1] = sample.color[2] = 0.8;
        sample.diffuse = 0.9;
        sample.specular = 0.4;
        sample.roughness = 0.125;
        shader.Evaluate(instance, sample);
        benchmark::DoNotOptimize(sample.color[0]);
    }
    state.counters["lights"] = 3;
    shader.Cleanup(instance);
    shader.Destroy(instance);
}
BENCHMARK(BM_LighterEvaluateThreeLights);

void BM_LighterPreviewDrawing(benchmark::State &state) {
    HostContext host;
    host.quietMessages = true;
    const LoadedModule module = LoadedModule::FromHeader(&_mod_descrip);
    const Handler shader(module, *module.Find("ShaderHandler", "Glimmerkit_Lighter"));
    Instance instance = shader.Create();
    const ServerRow &panel = *module.Find("ShaderInterface", "Glimmerkit_Lighter");
    // Each open draws the swatch once and the click draws it again: two drawings per open.
    host.panels().script = {{PanelAction::Kind::Press, "Preview:", ""},
                            {PanelAction::Kind::Cancel, "", ""}};
    for (auto _ : state) {
        panel.activate(3, HostContext::Global, instance, nullptr);
        host.panels().panels.clear();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    shader.Destroy(instance);
}
BENCHMARK(BM_LighterPreviewDrawing);
}  // namespace
