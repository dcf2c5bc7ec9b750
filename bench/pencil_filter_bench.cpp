// The pencil image pass over a 3840 x 2160 frame in which every pixel holds a record, against
// the pass-through copy of the same frame (the pass without a block).
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/repeated_frame_jobs.h"
#include "shaders/pencil_filter.h"
#include "shaders/pencil_scratch.h"
#include "standin/frames/frames.h"
#include "standin/module/handler.h"
#include "standin/services/host.h"

extern "C" ModuleHeader _mod_descrip;

namespace {
constexpr std::int32_t Width = 3840;
constexpr std::int32_t Height = 2160;

// A rendered frame with varied colours.
Frame RenderedFrame() {
    Frame frame(Width, Height);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        frame.pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    }
    return frame;
}

// A record for every pixel. Surfaces cover regions of the frame, so switches, contrast, bias
// and colours change from band to band of rows while the line strength changes per pixel;
// the bands run through every combination of the switches.
std::vector<unsigned char> FullBlock() {
    std::vector<unsigned char> block(static_cast<std::size_t>(Width) * Height * 16);
    const std::uint8_t colours[12] = {200, 100, 0, 255, 255, 255, 40, 30, 20, 60, 30, 0};
    for (std::int32_t y = 0; y < Height; ++y) {
        const int band = y / 64;
        for (std::int32_t x = 0; x < Width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * Width + x;
            PencilScratchRecord r{};
            r.variation = static_cast<std::uint8_t>(1 + (x + y) % 255);
            r.brightnessBias = static_cast<std::int8_t>(band * 7 % 64 - 32);
            r.imageContrast = static_cast<std::uint8_t>(band * 23 % 256);
            r.lineFlags = static_cast<std::uint8_t>(band % 16);
            std::memcpy(r.lowlightLineColor, colours, 3);
            std::memcpy(r.highlightLineColor, colours + 3, 3);
            std::memcpy(r.lowlightAmbientColor, colours + 6, 3);
            std::memcpy(r.highlightAmbientColor, colours + 9, 3);
            std::memcpy(block.data() + i * 16, &r, 16);
        }
    }
    return block;
}

void RunPencilFilter(benchmark::State &state, bool withRecords) {
    HostContext host;
    const LoadedModule module = LoadedModule::FromHeader(&_mod_descrip);
    const Handler filter(module, *module.Find("ImageFilterHandler", "Glimmerkit_PencilShader"));
    Instance instance = filter.Create();
    const Frame rendered = RenderedFrame();
    const std::vector<unsigned char> records =
        withRecords ? FullBlock() : std::vector<unsigned char>();
    RepeatedFrameJobs jobs(rendered);
    // The block as the surface pass makes it: the filter reads only a block of a known size.
    if (withRecords) {
        PencilScratchBlock::Create(
            static_cast<const RenderMemoryFuncs *>(HostContext::Global(ServiceRenderMemory, 0)),
            Width, Height);
    }
    for (auto _ : state) {
        // The pass clears the block after every frame: refill it outside the timing.
        state.PauseTiming();
        if (withRecords) {
            std::memcpy(host.renderMemory.at(PencilScratchName).data(), records.data(),
                        records.size());
        }
        state.ResumeTiming();
        filter.Process(instance, jobs.Next());
        benchmark::DoNotOptimize(jobs.Output().Plane(0));
    }
    state.SetItemsProcessed(state.iterations() * Width * Height);
    filter.Destroy(instance);
}

// The argument is the most pixels the pass may compose at once (8, 4, or 0: one at a time);
// a processor without the vector unit for them takes the widest it has.
void BM_PencilFilterEveryPixelWithRecord(benchmark::State &state) {
    UsePencilLanes(static_cast<int>(state.range(0)));
    RunPencilFilter(state, true);
    UsePencilLanes(8);
}
void BM_PencilFilterPassThrough(benchmark::State &state) { RunPencilFilter(state, false); }

BENCHMARK(BM_PencilFilterEveryPixelWithRecord)
    ->ArgName("lanes")
    ->Arg(8)
    ->Arg(4)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PencilFilterPassThrough)->Unit(benchmark::kMillisecond);
}  // namespace
