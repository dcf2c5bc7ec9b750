#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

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
