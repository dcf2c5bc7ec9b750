#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "standin/render/isolated_import.h"
#include "standin/render/mesh_sources.h"
#include "standin/scene/lwob_reader.h"
#include "support/temp_folder.h"

namespace {
// A tiny IFF writer for hand-made object files.
struct Bytes {
    std::vector<unsigned char> data;
    Bytes &Id(const char *id) {
        data.insert(data.end(), id, id + 4);
        return *this;
    }
    Bytes &U2(unsigned v) {
        data.push_back(static_cast<unsigned char>(v >> 8));
        data.push_back(static_cast<unsigned char>(v));
        return *this;
    }
    Bytes &U4(std::uint32_t v) { return U2(v >> 16).U2(v & 0xFFFF); }
    Bytes &F4(float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return U4(bits);
    }
    Bytes &Name(const std::string &name) {  // NUL-terminated, padded to even
        data.insert(data.end(), name.begin(), name.end());
        data.push_back(0);
        if (data.size() % 2) data.push_back(0);
        return *this;
    }
    Bytes &Chunk(const char *id, const Bytes &body) {
        Id(id).U4(static_cast<std::uint32_t>(body.data.size()));
        data.insert(data.end(), body.data.begin(), body.data.end());
        if (body.data.size() % 2) data.push_back(0);
        return *this;
    }
};

std::vector<unsigned char> Form(const Bytes &chunks) {
    Bytes form;
    form.Id("FORM").U4(static_cast<std::uint32_t>(chunks.data.size() + 4)).Id("LWOB");
    form.data.insert(form.data.end(), chunks.data.begin(), chunks.data.end());
    return form.data;
}

Bytes Square() {
    Bytes points;
    for (float p : {0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 1.f, 1.f, 0.f, 1.f, 0.f, 0.f}) points.F4(p);
    return points;
}

const std::string SharedObjects = "../shared/data/lwo/";

std::string SharedObject(const std::string &name) {
    for (const std::string &prefix : {std::string(GLIMMER_TEST_DATA) + "/../../", std::string()}) {
        struct stat info;
        const std::string path = prefix + SharedObjects + name;
        if (stat(path.c_str(), &info) == 0) return path;
    }
    return "";
}

// The point count an older-format file declares: its PNTS chunk's size / 12 (0 for the newer
// format, whose points the importer may split per face).
std::size_t DeclaredPoints(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> b(std::istreambuf_iterator<char>(in), {});
    if (!IsLwob(b)) return 0;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::uint32_t size =
            (b[at + 4] << 24) | (b[at + 5] << 16) | (b[at + 6] << 8) | b[at + 7];
        if (std::memcmp(&b[at], "PNTS", 4) == 0) return size / 12;
        at += 8 + size + (size & 1);
    }
    return 0;
}
}  // namespace

TEST(LwobReader, ReadsPointsSurfacesPolygonsAndValues) {
    Bytes chunks;
    chunks.Chunk("PNTS", Square());
    chunks.Chunk("SRFS", Bytes().Name("Odd").Name("Even"));  // "Odd" pads to 4, "Even" to 6
    chunks.Chunk("XTRA", Bytes().U2(7).U2(8).U2(9));         // unknown: skipped
    // A quad on surface 2 with one detail triangle, then a triangle on surface 1.
    chunks.Chunk("POLS", Bytes()
                             .U2(4)
                             .U2(0)
                             .U2(1)
                             .U2(2)
                             .U2(3)
                             .U2(-2 & 0xFFFF)
                             .U2(1)
                             .U2(3)
                             .U2(0)
                             .U2(1)
                             .U2(2)
                             .U2(1)
                             .U2(3)
                             .U2(1)
                             .U2(2)
                             .U2(3)
                             .U2(1));
    chunks.Chunk("SURF", Bytes()
                             .Name("Even")
                             .Id("COLR")
                             .U2(4)
                             .U4(0xFF804000)
                             .Id("FLAG")
                             .U2(2)
                             .U2(4)
                             .Id("DIFF")
                             .U2(2)
                             .U2(128)
                             .Id("VSPC")
                             .U2(4)
                             .F4(0.25f)
                             .Id("GLOS")
                             .U2(2)
                             .U2(256)
                             .Id("TIMG")
                             .U2(3)
                             .U2(0)
                             .U2(0));  // odd-sized unknown field
    const Mesh mesh = ReadLwob(Form(chunks));
    EXPECT_EQ(mesh.points.size(), 4u);
    EXPECT_EQ(mesh.polygonCount, 3u);
    EXPECT_EQ(mesh.triangles.size(), 4u);  // quad = 2, detail triangle, triangle
    ASSERT_EQ(mesh.surfaces.size(), 2u);
    EXPECT_EQ(mesh.surfaces[0].name, "Odd");
    EXPECT_EQ(mesh.triangles[0].surface, 1u);
    EXPECT_EQ(mesh.triangles[2].surface, 0u);
    EXPECT_EQ(mesh.triangles[3].surface, 0u);
    const SurfaceBase &even = mesh.surfaces[1];
    EXPECT_EQ(even.color[0], 1.0);
    EXPECT_EQ(even.color[1], 128 / 255.0);
    EXPECT_EQ(even.color[2], 64 / 255.0);
    EXPECT_TRUE(even.smoothing);
    EXPECT_EQ(even.diffuse, 0.5);
    EXPECT_EQ(even.specular, 0.25);
    EXPECT_EQ(even.glossiness, 256);
}

TEST(LwobReader, RefusesDamagedFiles) {
    Bytes good;
    good.Chunk("PNTS", Square())
        .Chunk("SRFS", Bytes().Name("S"))
        .Chunk("POLS", Bytes().U2(3).U2(0).U2(1).U2(2).U2(1));
    const std::vector<unsigned char> whole = Form(good);
    EXPECT_NO_THROW(ReadLwob(whole));

    const struct {
        std::vector<unsigned char> bytes;
        const char *message;
    } cases[] = {
        {std::vector<unsigned char>(whole.begin(), whole.end() - 3), "truncated"},
        {std::vector<unsigned char>(whole.begin(), whole.begin() + 10), "not an older-format"},
        {Form(Bytes().Chunk("PNTS", Bytes().U2(1).U2(2).U2(3))), "whole number"},
        {Form(Bytes().Chunk("PNTS", Square()).Chunk("POLS", Bytes().U2(3).U2(0).U2(1).U2(9).U2(1))),
         "missing point"},
        {Form(Bytes().Chunk("PNTS", Square()).Chunk("POLS", Bytes().U2(3).U2(0).U2(1).U2(2).U2(4))),
         "missing surface"},
        {Form(Bytes().Chunk("SRFS", Bytes().Id("ABCD"))), "unterminated"},
        {Form(Bytes().Chunk("PNTS", Bytes().F4(0).F4(INFINITY).F4(0))), "not a finite number"},
        {Form(Bytes().Chunk("SURF", Bytes().Name("S").Id("VDIF").U2(4).F4(NAN))),
         "VDIF is not a finite number"},
    };
    for (const auto &c : cases) {
        try {
            ReadLwob(c.bytes);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const MeshError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Surface names are one surface each however often the file names them, in first-named order.
TEST(LwobReader, SurfaceNamesNamedAgainAreTheSameSurface) {
    Bytes chunks;
    chunks.Chunk("PNTS", Square())
        .Chunk("SRFS", Bytes().Name("A").Name("B").Name("A"))
        .Chunk("SURF", Bytes().Name("B").Id("DIFF").U2(2).U2(64))
        .Chunk("POLS", Bytes().U2(3).U2(0).U2(1).U2(2).U2(2));
    const Mesh mesh = ReadLwob(Form(chunks));
    ASSERT_EQ(mesh.surfaces.size(), 2u);
    EXPECT_EQ(mesh.surfaces[1].name, "B");
    EXPECT_EQ(mesh.surfaces[1].diffuse, 0.25);  // 64 / 256
    EXPECT_EQ(mesh.triangles[0].surface, 1u);
}

TEST(MeshFiles, RealObjectFilesOfBothFormats) {
    if (SharedObject("simple_cube.lwo").empty()) {
        GTEST_SKIP() << "../shared/data/lwo/ is absent: the real object files cannot be read";
    }
    const struct {
        const char *file;
        std::size_t polygons;
        std::vector<std::string> surfaces;
    } cases[] = {
        {"bluewithcylindrictexz.lwo", 6, {"Test"}},     // a box
        {"ConcavePolygon.lwo", 1, {"test_Smoothing"}},  // one concave polygon
        {"sphere_with_mat_gloss_10pc.lwo", 0, {"Default"}},
        {"boxuv.lwo", 6, {"boxSurface"}},
        {"simple_cube.lwo", 6, {"Default"}},
        {"fastFresnel.lwo", 0, {"Default"}},
        {"hierarchy.lwo", 0, {"BoxOnLayer3", "Default", "RedBox"}},
        {"sphere_with_gradient.lwo", 0, {"Default"}},
    };
    for (const auto &c : cases) {
        const std::string path = SharedObject(c.file);
        const Mesh mesh = LoadMeshFile(path);
        if (c.polygons) {
            EXPECT_EQ(mesh.polygonCount, c.polygons) << c.file;
        }
        EXPECT_GT(mesh.triangles.size(), 0u) << c.file;
        std::vector<std::string> names;
        for (const SurfaceBase &s : mesh.surfaces) names.push_back(s.name);
        EXPECT_EQ(names, c.surfaces) << c.file;
        const std::size_t declared = DeclaredPoints(path);
        if (declared) {
            EXPECT_EQ(mesh.points.size(), declared) << c.file;
        }
    }
    EXPECT_EQ(LoadMeshFile(SharedObject("bluewithcylindrictexz.lwo")).points.size(), 8u);
}

TEST(MeshFiles, MissingOrUnreadableFilesNameTheFile) {
    EXPECT_THROW(LoadMeshFile("/no/such/object.lwo"), MeshError);
    try {
        LoadMeshFile(std::string(GLIMMER_TEST_DATA) + "/../CMakeLists.txt");
        ADD_FAILURE();
    } catch (const MeshError &e) {
        EXPECT_NE(std::string(e.what()).find("CMakeLists.txt"), std::string::npos);
    }
    EXPECT_THROW(MakePrimitive("torus", 1), MeshError);
    EXPECT_THROW(MakePrimitive("box", 0), MeshError);
}

// The cache reads a file again once it changes, and says what reading says when it is gone.
TEST(MeshFiles, TheCacheReadsAChangedFileAgain) {
    TempFolder folder("mesh_cache_");
    const std::string path = folder.File("shape.obj");
    const auto write = [&path](const char *text) { std::ofstream(path) << text; };
    write("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    MeshCache cache;
    EXPECT_EQ(cache.Load(path).triangles.size(), 1u);
    EXPECT_EQ(cache.Load(path).triangles.size(), 1u);
    // A square: two triangles, and a file of another size.
    write("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
    EXPECT_EQ(cache.Load(path).triangles.size(), 2u);
    std::filesystem::remove(path);
    EXPECT_THROW(cache.Load(path), MeshError);
}

TEST(MeshPolygons, ConcavePolygonsKeepTheirShape) {
    // An L in the XY plane, 3 units of area, starting at its reflex corner, where a fan of
    // triangles would spill outside the L.
    Mesh mesh;
    for (auto p :
         std::vector<Vec3f>{{1, 1, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 0}, {2, 0, 0}, {2, 1, 0}}) {
        mesh.points.push_back(p);
    }
    AddPolygon(mesh, {0, 1, 2, 3, 4, 5}, 0);
    ASSERT_EQ(mesh.triangles.size(), 4u);
    double total = 0;
    for (const MeshTriangle &t : mesh.triangles) {
        const Vec3f &a = mesh.points[t.v[0]], &b = mesh.points[t.v[1]], &c = mesh.points[t.v[2]];
        // Signed area in XY: every triangle turns the polygon's way (counter-clockwise here).
        const double area = ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
        EXPECT_GT(area, 0);
        total += area;
    }
    EXPECT_DOUBLE_EQ(total, 3.0);
}

namespace {
// A PLY file whose one face names point 99999 of three.
const char PlyFaceIndex[] =
    "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
    "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
    "0 0 0\n1 0 0\n0 1 0\n3 0 1 99999\n";
const char PlyHeaderEnds[] = "ply\nformat ascii 1.0\nelement";
const char OffFaceIndex[] = "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n";
const char SmdCut[] = "version 1\nnodes\n0 \"";
const char DaeFaceIndex[] =
    R"(<?xml version="1.0"?><COLLADA version="1.4.1"><library_geometries><geometry id="g">)"
    R"(<mesh><source id="p"><float_array id="a" count="3">0 0 0</float_array></source>)"
    R"(<vertices id="v"><input semantic="POSITION" source="#p"/></vertices><triangles )"
    R"(count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 5 9</p></triangles>)"
    R"(</mesh></geometry></library_geometries></COLLADA>)";

// A glTF file of one triangle whose points are in the buffer named.
std::string Gltf(const std::string &bufferUri) {
    return R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": 36, "uri": ")" + bufferUri +
           R"("}], "bufferViews": [{"buffer": 0, "byteLength": 36}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                       "max": [1, 1, 0], "min": [0, 0, 0]}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
        "nodes": [{"mesh": 0}], "scenes": [{"nodes": [0]}], "scene": 0})";
}

// A seed of the mesh fuzz target: the file after its first byte (which picks the extension).
std::string MeshSeed(const std::string &name) {
    std::ifstream in(std::string(GLIMMER_TEST_DATA) + "/../fuzz/corpus/fuzz_mesh/" + name,
                     std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    return bytes.empty() ? bytes : bytes.substr(1);
}

void WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
}  // namespace

// Files of formats the host does not read are refused by name; their bytes named as a format
// it reads reach no other format's importer; damaged files of a format it reads are refused.
// Each error is one line naming the file (these files once crashed or hung Assimp).
TEST(MeshFiles, DamagedOrUnacceptedFilesAreRefusedNamingTheFile) {
    TempFolder folder("mesh_refused_");
    const std::string accepted = "(object files are read as .lwo, .obj, .gltf, .glb)";
    const struct {
        const char *name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"index.ply", PlyFaceIndex, "cannot read \".ply\" object files " + accepted},
        {"header.ply", PlyHeaderEnds, "cannot read \".ply\" object files"},
        {"index.off", OffFaceIndex, "cannot read \".off\" object files"},
        {"cut.smd", SmdCut, "cannot read \".smd\" object files"},
        {"index.dae", DaeFaceIndex, "cannot read \".dae\" object files"},
        {"mesh", "v 0 0 0\n", "cannot read an object file without an extension"},
        {"ply.obj", PlyFaceIndex, "cannot read the object file"},
        {"header.obj", PlyHeaderEnds, "cannot read the object file"},
        {"off.obj", OffFaceIndex, "cannot read the object file"},
        {"smd.gltf", SmdCut, "cannot read the object file"},
        {"dae.obj", DaeFaceIndex, "cannot read the object file"},
        {"index.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99999\n", "cannot read the object file"},
        // A damaged newer-format file that made Assimp's importer read outside its memory.
        {"crash.lwo", MeshSeed("lwo2_importer_crash.lwo"), "cannot read the object file"},
        // One whose reading ran off the end of the importer's memory and stopped it.
        {"segv.lwo", MeshSeed("lwo2_importer_segv.lwo"), "cannot read the object file"},
        {"accessor.gltf", R"({"asset": {"version": "2.0"}, "meshes": [{"primitives": [
            {"attributes": {"POSITION": 5}}]}], "nodes": [{"mesh": 0}],
            "scenes": [{"nodes": [0]}]})",
         "cannot read the object file"},
    };
    for (const auto &c : cases) {
        const std::string path = folder.File(c.name);
        WriteFile(path, c.bytes);
        try {
            LoadMeshFile(path);
            ADD_FAILURE() << "accepted " << c.name;
        } catch (const MeshError &e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind(path + ": ", 0), 0u) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
}

// An importer that crashes stops its own child by the signal, whatever crash handler the host
// process has, and the host gets the file's error naming the signal.
TEST(MeshFiles, AnImporterThatCrashesStopsOnlyItsChild) {
    for (const int crash : {SIGSEGV, SIGABRT}) {
        struct sigaction reporter = {};
        struct sigaction kept = {};
        reporter.sa_handler = [](int) { _exit(3); };
        sigaction(crash, &reporter, &kept);
        try {
            ImportIsolated("crash.lwo", [crash]() -> Mesh {
                raise(crash);
                return Mesh{};
            });
            ADD_FAILURE() << "imported";
        } catch (const MeshError &e) {
            EXPECT_EQ(std::string(e.what()),
                      "crash.lwo: cannot read the object file: the importer stopped (" +
                          std::string(strsignal(crash)) + ")");
        }
        sigaction(crash, &kept, nullptr);
    }
}

// The files an object file names (materials, buffers) are read as the object file is: a
// material file's surfaces arrive, and a name that is no regular file stops the load.
TEST(MeshFiles, FilesAnObjectNamesAreReadLikeIt) {
    TempFolder folder("mesh_named_");
    WriteFile(folder.File("red.mtl"), "newmtl Red\nKd 1 0 0\n");
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl Red\nf 1 2 3\n";
    WriteFile(folder.File("red.obj"), "mtllib red.mtl\n" + triangle);
    const Mesh red = LoadMeshFile(folder.File("red.obj"));
    ASSERT_EQ(red.triangles.size(), 1u);
    const SurfaceBase &surface = red.surfaces[red.triangles[0].surface];
    EXPECT_EQ(surface.name, "Red");
    EXPECT_EQ(surface.color, (std::array<double, 3>{1, 0, 0}));

    const float points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    WriteFile(folder.File("tri.bin"), std::string(reinterpret_cast<const char *>(points), 36));
    WriteFile(folder.File("tri.gltf"), Gltf("tri.bin"));
    EXPECT_EQ(LoadMeshFile(folder.File("tri.gltf")).triangles.size(), 1u);

    // A folder where a file belongs: the reader's refusal stops the load.
    std::filesystem::create_directory(folder.File("folder.mtl"));
    std::filesystem::create_directory(folder.File("folder.bin"));
    WriteFile(folder.File("folder.obj"), "mtllib folder.mtl\n" + triangle);
    WriteFile(folder.File("folder.gltf"), Gltf("folder.bin"));
    for (const char *name : {"folder.obj", "folder.gltf"}) {
        try {
            LoadMeshFile(folder.File(name));
            ADD_FAILURE() << "accepted " << name;
        } catch (const MeshError &e) {
            EXPECT_NE(std::string(e.what()).find("Is a directory"), std::string::npos) << e.what();
        }
    }
}

// A small polygon is cut as it always was: the first ear in the corners' order, again and
// again. For a convex pentagon every corner is an ear, so 0 goes first (with 4 and 1), then 1
// (with 4 and 2), and the last three remain.
TEST(MeshPolygons, SmallPolygonsKeepTheirTriangles) {
    Mesh mesh;
    for (auto p : std::vector<Vec3f>{{0, 0, 0}, {2, 0, 0}, {3, 2, 0}, {1, 3, 0}, {-1, 2, 0}})
        mesh.points.push_back(p);
    AddPolygon(mesh, {0, 1, 2, 3, 4}, 7);
    ASSERT_EQ(mesh.triangles.size(), 3u);
    const std::uint32_t expected[3][3] = {{4, 0, 1}, {4, 1, 2}, {2, 3, 4}};
    for (int t = 0; t < 3; ++t) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(mesh.triangles[t].v[c], expected[t][c]) << t;
        EXPECT_EQ(mesh.triangles[t].surface, 7u);
    }
}

// Large polygons, convex and concave (a star, every other corner reflex), either way round:
// n - 2 triangles, each turning the polygon's way, that together cover its area exactly.
TEST(MeshPolygons, LargePolygonsAreCutIntoTrianglesCoveringThem) {
    const int n = 2000;
    for (bool star : {false, true}) {
        for (bool clockwise : {false, true}) {
            Mesh mesh;
            std::vector<std::uint32_t> corners;
            for (int i = 0; i < n; ++i) {
                const double angle = 2 * Pi * i / n * (clockwise ? -1 : 1);
                const double radius = star && i % 2 ? 50.0 : 100.0;
                mesh.points.push_back({static_cast<float>(radius * std::cos(angle)),
                                       static_cast<float>(radius * std::sin(angle)), 0.0f});
                corners.push_back(static_cast<std::uint32_t>(i));
            }
            // The polygon's area by the shoelace formula, and the triangles' signed areas.
            const auto cross = [&mesh](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
                const Vec3f &p = mesh.points[a], &q = mesh.points[b], &r = mesh.points[c];
                return (double(q[0]) - p[0]) * (double(r[1]) - p[1]) -
                       (double(q[1]) - p[1]) * (double(r[0]) - p[0]);
            };
            double area = 0;
            for (int i = 1; i + 1 < n; ++i) area += cross(0, i, i + 1) / 2;
            AddPolygon(mesh, corners, 0);
            ASSERT_EQ(mesh.triangles.size(), std::size_t(n - 2)) << star << clockwise;
            double covered = 0;
            for (const MeshTriangle &t : mesh.triangles) {
                const double signedArea = cross(t.v[0], t.v[1], t.v[2]) / 2;
                EXPECT_GT(signedArea * (clockwise ? -1 : 1), 0);
                covered += signedArea;
            }
            EXPECT_NEAR(covered, area, std::fabs(area) * 1e-9) << star << clockwise;
        }
    }
}
