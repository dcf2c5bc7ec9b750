// Time per input: a small scene rendered with an object file that holds one polygon of 65,535
// corners, one of 40,000 surface names, or an .obj face of 16,000 corners, next to the same
// scene with a one-triangle object. Each row reads the file and renders a 64 x 48 frame, so a
// row far above the one-triangle row means reading the file grows faster than its size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "standin/render/renderer.h"

extern "C" ModuleHeader _mod_descrip;

namespace {
// A tiny big-endian IFF writer for the older object format.
struct Iff {
    std::string bytes;
    Iff &Id(const char *id) {
        bytes.append(id, 4);
        return *this;
    }
    Iff &U2(unsigned v) {
        bytes += static_cast<char>(v >> 8);
        bytes += static_cast<char>(v);
        return *this;
    }
    Iff &U4(std::uint32_t v) { return U2(v >> 16).U2(v & 0xFFFF); }
    Iff &F4(float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return U4(bits);
    }
    Iff &Chunk(const char *id, const Iff &body) {
        Id(id).U4(static_cast<std::uint32_t>(body.bytes.size()));
        bytes += body.bytes;
        if (body.bytes.size() % 2) bytes += '\0';
        return *this;
    }
    std::string Form() const {
        return Iff().Id("FORM").U4(static_cast<std::uint32_t>(bytes.size() + 4)).Id("LWOB").bytes +
               bytes;
    }
};

// The corners of a star around the origin in the XY plane, every other one halfway in.
Iff StarPoints(int corners) {
    Iff points;
    for (int i = 0; i < corners; ++i) {
        const double angle = 2 * Pi * i / corners, radius = i % 2 ? 0.5 : 1.0;
        points.F4(static_cast<float>(radius * std::cos(angle)))
            .F4(static_cast<float>(radius * std::sin(angle)))
            .F4(0);
    }
    return points;
}

// An older-format file with one polygon of that many corners and the surface names given.
std::string LwobFile(int corners, int surfaces) {
    Iff names, polygon;
    for (int i = 0; i < surfaces; ++i) {
        std::string name = "S" + std::to_string(i);
        name.append(name.size() % 2 ? 1 : 2, '\0');  // NUL-terminated, padded to even
        names.bytes += name;
    }
    polygon.U2(static_cast<unsigned>(corners));
    for (int i = 0; i < corners; ++i) polygon.U2(static_cast<unsigned>(i));
    polygon.U2(1);
    return Iff()
        .Chunk("PNTS", StarPoints(corners))
        .Chunk("SRFS", names)
        .Chunk("POLS", polygon)
        .Form();
}

// An .obj file with one face of that many corners.
std::string ObjFile(int corners) {
    std::string text, face = "f";
    for (int i = 0; i < corners; ++i) {
        const double angle = 2 * Pi * i / corners, radius = i % 2 ? 0.5 : 1.0;
        text += "v " + std::to_string(radius * std::cos(angle)) + " " +
                std::to_string(radius * std::sin(angle)) + " 0\n";
        face += " " + std::to_string(i + 1);
    }
    return text + face + "\n";
}

// The file written once into the temporary folder; its path.
std::string Written(const std::string &name, const std::string &bytes) {
    const std::string path = "/tmp/glimmer_mesh_bench_" + std::to_string(getpid()) + "_" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Reads the object file and renders a 64 x 48 frame of it, seen from 3 units away.
void RenderWithMesh(benchmark::State &state, const std::string &path) {
    const std::string scene = R"({"scene": {"width": 64, "height": 48},
        "cameras": [{"name": "Camera", "position": [0, 0, -3]}],
        "lights": [{"name": "Sun", "type": "distant"}],
        "objects": [{"name": "Shape", "mesh": {"file": ")" +
                              path + R"("}}]})";
    const LoadedModule module = LoadedModule::FromHeader(&_mod_descrip);
    for (auto _ : state) {
        HostContext host(Scene::FromJson(scene));
        Renderer renderer(module, host);
        benchmark::DoNotOptimize(renderer.RenderFrame(0));
    }
    std::remove(path.c_str());
}

void BM_SceneOfOneTriangle(benchmark::State &state) {
    RenderWithMesh(state, Written("triangle.lwo", LwobFile(3, 1)));
}
BENCHMARK(BM_SceneOfOneTriangle)->Unit(benchmark::kMillisecond);

void BM_SceneOfOnePolygonOf65535Corners(benchmark::State &state) {
    RenderWithMesh(state, Written("polygon.lwo", LwobFile(65535, 1)));
}
BENCHMARK(BM_SceneOfOnePolygonOf65535Corners)->Unit(benchmark::kMillisecond);

void BM_SceneOf40000SurfaceNames(benchmark::State &state) {
    RenderWithMesh(state, Written("surfaces.lwo", LwobFile(3, 40000)));
}
BENCHMARK(BM_SceneOf40000SurfaceNames)->Unit(benchmark::kMillisecond);

void BM_SceneOfAnObjFaceOf16000Corners(benchmark::State &state) {
    RenderWithMesh(state, Written("face.obj", ObjFile(16000)));
}
BENCHMARK(BM_SceneOfAnObjFaceOf16000Corners)->Unit(benchmark::kMillisecond);
}  // namespace
