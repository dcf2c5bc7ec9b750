// Per-frame cost of the image filters on a 3840 x 2160 frame through the stand-in FilterJob,
// next to the pass-through copy on the same frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/repeated_frame_jobs.h"
#include "common/filter_rows.h"
#include "standin/frames/frames.h"
#include "standin/module/handler.h"
#include "standin/services/host.h"

extern "C" ModuleHeader _mod_descrip;

namespace {
constexpr std::int32_t Width = 3840, Height = 2160;

// A frame with every channel value in use.
Frame TestFrame() {
    Frame frame(Width, Height);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        // The cast keeps the low eight bits. The second term shifts the pattern by one every 4096
        // bytes: byte 0 gets 0, while byte 4096 gets 28672 + 1, which wraps to 1.
        frame.pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    }
    return frame;
}

void BM_FilterPassThrough(benchmark::State &state) {
    // The conversion to planes happens here, before the loop, so it stays out of the timing.
    RepeatedFrameJobs jobs(TestFrame());
    for (auto _ : state) {
        // A job must exist before its output can be read, so Next comes first in each pass. Making
        // the job is inside the timed loop, here and in RunFilter alike, which keeps the two
        // comparable.
        FilterPassThrough(jobs.Next());
        benchmark::DoNotOptimize(jobs.Output().Plane(0));
    }
}
BENCHMARK(BM_FilterPassThrough)->Unit(benchmark::kMillisecond);

// The filter of server loaded from records, processing the same frame over and over.
void RunFilter(benchmark::State &state, const std::string &server,
               const std::vector<std::string> &records) {
    // Declared first so that it is destroyed last, after the instance and the module that are used
    // under it.
    HostContext host;
    host.quietMessages = true;
    const LoadedModule module = LoadedModule::FromHeader(&_mod_descrip);
    // The result is dereferenced at once, so server must be a name the module has under this
    // class.
    const Handler filter(module, *module.Find("ImageFilterHandler", server));
    OwnedInstance instance(filter, filter.Create());
    // Loading once ahead of the loop leaves only the processing and the job's setup in the
    // measured time.
    filter.Load(instance.get(), records);
    RepeatedFrameJobs jobs(TestFrame());
    for (auto _ : state) {
        filter.Process(instance.get(), jobs.Next());
        benchmark::DoNotOptimize(jobs.Output().Plane(0));
    }
}

void BM_BrightnessContrast(benchmark::State &state) {
    RunFilter(state, "Glimmerkit_Brightness/Contrast", {"", "", "0 0 20 35"});
}
BENCHMARK(BM_BrightnessContrast)->Unit(benchmark::kMillisecond);

void BM_VideoLinesSoftHorizontal(benchmark::State &state) {
    RunFilter(state, "Glimmerkit_VideoLines", {"10 20 30 2"});
}
BENCHMARK(BM_VideoLinesSoftHorizontal)->Unit(benchmark::kMillisecond);

// The record differs from the horizontal run's only in its last number, 6 instead of 2.
void BM_VideoLinesSoftVertical(benchmark::State &state) {
    RunFilter(state, "Glimmerkit_VideoLines", {"10 20 30 6"});
}
BENCHMARK(BM_VideoLinesSoftVertical)->Unit(benchmark::kMillisecond);

void BM_VideoNoiseGrey(benchmark::State &state) {
    RunFilter(state, "Glimmerkit_VideoNoise", {"", "0 0 40"});
}
BENCHMARK(BM_VideoNoiseGrey)->Unit(benchmark::kMillisecond);

// Only the middle number of the second record differs from the grey run, so a gap between the two
// times comes from that setting.
void BM_VideoNoiseColored(benchmark::State &state) {
    RunFilter(state, "Glimmerkit_VideoNoise", {"", "0 1 40"});
}
BENCHMARK(BM_VideoNoiseColored)->Unit(benchmark::kMillisecond);
}  // namespace
