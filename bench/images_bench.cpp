// Reading and writing a 3840 x 2160 frame as uncompressed TGA, the file format of the filter
// command's peer comparison: 24-bit in, 32-bit out, through the page cache of a temporary
// folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "standin/io/image_input.h"
#include "standin/io/image_output.h"

namespace {
constexpr std::int32_t Width = 3840, Height = 2160;

// A temporary folder for the benchmark's files, removed with them at the end.
struct TemporaryFolder {
    TemporaryFolder() {
        char name[] = "/tmp/glimmer-bench-XXXXXX";
        if (mkdtemp(name)) path = name;
    }
    ~TemporaryFolder() {
        std::remove((path + "/in.tga").c_str());
        std::remove((path + "/out.tga").c_str());
        std::remove(path.c_str());
    }
    std::string path;
};

// A 24-bit TGA of the frame's size, rows from the bottom, with varied pixels.
void WriteTga24(const std::string &path) {
    unsigned char header[18] = {0, 0, 2};
    header[12] = Width & 0xFF, header[13] = Width >> 8;
    header[14] = Height & 0xFF, header[15] = Height >> 8;
    header[16] = 24;
    std::string pixels(static_cast<std::size_t>(Width) * Height * 3, '\0');
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<char>(i * 7 + i / 4096);
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    std::fwrite(header, 1, sizeof header, file);
    std::fwrite(pixels.data(), 1, pixels.size(), file);
    std::fclose(file);
}

void BM_ReadTga24(benchmark::State &state) {
    TemporaryFolder folder;
    WriteTga24(folder.path + "/in.tga");
    for (auto _ : state) {
        const PlanarFrame frame = ReadImagePlanes(folder.path + "/in.tga");
        benchmark::DoNotOptimize(frame.Plane(0));
    }
}
BENCHMARK(BM_ReadTga24)->Unit(benchmark::kMillisecond);

void BM_WriteTga32(benchmark::State &state) {
    TemporaryFolder folder;
    WriteTga24(folder.path + "/in.tga");
    const PlanarFrame frame = ReadImagePlanes(folder.path + "/in.tga");
    for (auto _ : state) WriteImage(frame, folder.path + "/out.tga");
}
BENCHMARK(BM_WriteTga32)->Unit(benchmark::kMillisecond);
}  // namespace
