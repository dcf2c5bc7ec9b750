// Rays per second of the stand-in renderer on a soft-reflections scene at 640 x 480, shading
// every sample through the module, next to Embree's raw single-thread intersection rate for
// the same triangles and the same rays.
#include <benchmark/benchmark.h>

#include "standin/render/renderer.h"

extern "C" ModuleHeader _mod_descrip;

namespace {
// The constant shares its name with the scene class. In Scene::FromJson(Scene) the part before the
// colons still finds the class, because lookup there skips variables, while the argument is this
// text.
const char *const Scene = R"({
    "scene": {"width": 640, "height": 480, "ambient": [0.1, 0.1, 0.1], "background": [0.3, 0.4, 0.6]},
    "cameras": [{"name": "Camera", "position": [0, 2, -7], "rotation": [0, 12, 0]}],
    "lights": [{"name": "Sun", "type": "distant", "rotation": [30, 45, 0]}],
    "objects": [
      {"name": "Floor", "mesh": {"primitive": "plane", "size": 30},
       "surfaces": [{"name": "Default", "color": [0.8, 0.8, 0.8]}]},
      {"name": "Ball", "position": [0, 1.2, 0], "mesh": {"primitive": "sphere", "size": 2.4},
       "surfaces": [{"name": "Default", "color": [0.2, 0.3, 0.8],
                     "shaders": [{"server": "Glimmerkit_SoftReflections"}]}]},
      {"name": "Box", "position": [2.5, 0.6, 1], "mesh": {"primitive": "box", "size": 1.2},
       "surfaces": [{"name": "Default", "color": [0.9, 0.4, 0.1]}]}]})";

void BM_RenderSoftReflections(benchmark::State &state) {
    HostContext host(Scene::FromJson(Scene));
    const LoadedModule module = LoadedModule::FromHeader(&_mod_descrip);
    Renderer renderer(module, host);
    std::uint64_t rays = 0;
    for (auto _ : state) {
        // Taking the total on both sides of the frame counts that frame's rays alone: 100 before
        // and 250 after add 150.
        const std::uint64_t before = renderer.stats().Total();
        benchmark::DoNotOptimize(renderer.RenderFrame(0));
        rays += renderer.stats().Total() - before;
    }
    // The rate counter divides the sum by the measured time, so 3,000,000 rays in 1.5 seconds show
    // as 2,000,000.
    state.counters["rays_per_second"] =
        benchmark::Counter(static_cast<double>(rays), benchmark::Counter::kIsRate);
}
// Real time makes the rate one per second of wall clock, not of the main thread's processor time.
BENCHMARK(BM_RenderSoftReflections)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmbreeRawSameRays(benchmark::State &state) {
    HostContext host(Scene::FromJson(Scene));
    const LoadedModule module = LoadedModule::FromHeader(&_mod_descrip);
    std::vector<CastRay> log;
    RenderOptions options;
    // The options keep only a pointer, so the log is declared ahead of the renderer and outlives
    // it. It is set before the renderer is built from these options.
    options.rayLog = &log;
    Renderer renderer(module, host, options);
    // One untimed frame fills the log, which the loop then replays without shading.
    renderer.RenderFrame(0);
    std::uint64_t rays = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderer.IntersectOnly(log));
        rays += log.size();
    }
    state.counters["rays_per_second"] =
        benchmark::Counter(static_cast<double>(rays), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmbreeRawSameRays)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
