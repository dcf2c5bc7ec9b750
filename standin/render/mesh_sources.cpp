/*
 * Builds meshes from a primitive's name and size or from an object file's bytes. Primitives are
 * put together from points and polygons, then given their surface name and normals in one place.
 * Files are read whole, then sent to a reader chosen by content first and extension second, with
 * read failures turned into MeshError. The cache sits in front of that path and compares a file's
 * size and change time before giving a kept mesh again.
 */
#include "standin/render/mesh_sources.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "standin/base/files.h"
#include "standin/render/assimp_reader.h"
#include "standin/scene/lwob_reader.h"

namespace {

std::uint32_t AddPoint(Mesh &mesh, double x, double y, double z) {
    mesh.points.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
    return static_cast<std::uint32_t>(mesh.points.size() - 1);
}

// Counts the quad as one polygon, however many triangles AddPolygon makes of it.
void AddQuad(Mesh &mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    AddPolygon(mesh, {a, b, c, d}, 0);
    ++mesh.polygonCount;
}

// The four AddPoint arguments may be evaluated in any order, so point numbers can vary, but each
// corner still gets the index of its own point.
Mesh Plane(double h) {
    Mesh mesh;
    // Seen from above (+Y), corners run clockwise.
    AddQuad(mesh, AddPoint(mesh, -h, 0, -h), AddPoint(mesh, -h, 0, h), AddPoint(mesh, h, 0, h),
            AddPoint(mesh, h, 0, -h));
    return mesh;
}

Mesh Box(double h) {
    Mesh mesh;
    std::uint32_t p[8];
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose the side on X, Y and Z: p[5] is binary 101, so it lies at (h, -h,
        // h).
        p[i] = AddPoint(mesh, (i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h);
    }
    // Each face clockwise seen from outside.
    AddQuad(mesh, p[0], p[2], p[3], p[1]);  // -Z
    AddQuad(mesh, p[4], p[5], p[7], p[6]);  // +Z
    AddQuad(mesh, p[0], p[4], p[6], p[2]);  // -X
    AddQuad(mesh, p[1], p[3], p[7], p[5]);  // +X
    AddQuad(mesh, p[0], p[1], p[5], p[4]);  // -Y
    AddQuad(mesh, p[2], p[6], p[7], p[3]);  // +Y
    return mesh;
}

Mesh Sphere(double radius) {
    Mesh mesh;
    const int rings = 24, segments = 48;
    // Rings run from pole to pole inclusive, giving 25 × 48 = 1200 points; the first and last ring
    // each gather at a pole, so the quads there are triangles in shape.
    for (int r = 0; r <= rings; ++r) {
        const double theta = Pi * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double phi = 2 * Pi * s / segments;
            AddPoint(mesh, radius * std::sin(theta) * std::sin(phi), radius * std::cos(theta),
                     radius * std::sin(theta) * std::cos(phi));
        }
    }
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const auto at = [&](int ring, int seg) {
                // The remainder closes the seam: segment 48 becomes segment 0, without a second
                // column of points.
                return static_cast<std::uint32_t>(ring * segments + (seg % segments));
            };
            AddQuad(mesh, at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s + 1));
        }
    }
    // The surface is made here because smoothing has to be set on it; MakePrimitive adds a plain
    // one only where none exists.
    mesh.surfaces.push_back(SurfaceBase{});
    mesh.surfaces.back().smoothing = true;
    return mesh;
}

Mesh Disc(double radius) {
    Mesh mesh;
    const int segments = 64;
    const std::uint32_t centre = AddPoint(mesh, 0, 0, 0);
    for (int s = 0; s < segments; ++s) {
        const double phi = 2 * Pi * s / segments;
        AddPoint(mesh, radius * std::cos(phi), radius * std::sin(phi), 0);
    }
    for (int s = 0; s < segments; ++s) {
        // The next rim point comes before the current one, which turns the face towards -Z. Rim
        // points start at 1, after the centre, so s = 63 joins points 1 and 64.
        AddPolygon(mesh,
                   {centre, static_cast<std::uint32_t>(1 + (s + 1) % segments),
                    static_cast<std::uint32_t>(1 + s)},
                   0);
        ++mesh.polygonCount;
    }
    return mesh;
}

}  // namespace

Mesh MakePrimitive(const std::string &type, double size) {
    // Written as a negated comparison so that NaN is refused too; size <= 0 would let it through.
    if (!(size > 0) || !std::isfinite(size)) throw MeshError("primitive size must be above 0");
    Mesh mesh;
    if (type == "plane")
        mesh = Plane(size / 2);
    else if (type == "box")
        mesh = Box(size / 2);
    else if (type == "sphere")
        mesh = Sphere(size / 2);
    else if (type == "disc")
        mesh = Disc(size / 2);
    else
        throw MeshError("unknown primitive \"" + type + "\" (plane, box, sphere or disc)");
    if (mesh.surfaces.empty()) mesh.surfaces.push_back(SurfaceBase{});
    mesh.surfaces[0].name = "Default";
    mesh.ComputeNormals();
    return mesh;
}

Mesh ReadMeshBytes(const std::string &path, const std::string &bytes) {
    // The older format is known by its first bytes, whatever the name; the others by the name.
    const std::vector<unsigned char> start(bytes.begin(),
                                           bytes.begin() + std::min<std::size_t>(bytes.size(), 12));
    // At most 12 bytes are looked at, and fewer when the file is shorter, so an empty file is
    // handled here as well.
    if (IsLwob(start)) {
        try {
            return ReadLwob(std::vector<unsigned char>(bytes.begin(), bytes.end()));
        } catch (const MeshError &e) {
            // The reader is given bytes alone, so the file's name is added here.
            throw MeshError(path + ": " + e.what());
        }
    }
    if (!IsAssimpFormat(path)) {
        const std::string extension = LowerExtension(path);
        throw MeshError(path + ": cannot read " +
                        (extension.empty() ? "an object file without an extension"
                                           : "\"." + extension + "\" object files") +
                        " (object files are read as " + AssimpFormats() + ")");
    }
    return ReadWithAssimp(path, bytes);
}

Mesh LoadMeshFile(const std::string &path) {
    std::string bytes;
    try {
        bytes = ReadWholeFile(path);
    } catch (const FileError &e) {
        throw MeshError(std::string("object file ") + e.what());
    }
    return ReadMeshBytes(path, bytes);
}

// The file's state is taken before it is read: if it changes in between, the mesh is kept under
// the older stamp and the next call reads it again. Callers get a copy, so they may change
// surfaces without touching the kept mesh.
Mesh MeshCache::Load(const std::string &path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return LoadMeshFile(path);  // it says why
    const auto found = kept_.find(path);
    if (found != kept_.end() && found->second.size == status.st_size &&
        found->second.changed.tv_sec == status.st_mtim.tv_sec &&
        found->second.changed.tv_nsec == status.st_mtim.tv_nsec) {
        return found->second.mesh;
    }
    Mesh mesh = LoadMeshFile(path);
    // Reached only after a successful load, so a failure is not kept; a stale entry is
    // overwritten.
    kept_[path] = Kept{status.st_size, status.st_mtim, mesh};
    return mesh;
}
