/*
 * Builds the triangles of a Mesh and the normals it is shaded with. AddPolygon stores triangles
 * with a surface index, which SurfaceIndex can supply from a name. ComputeNormals reads points,
 * triangles and surfaces, so it has to run again after any of them changes.
 */
#include "standin/mesh.h"

#include <cmath>

namespace {
Vec3f Cross(const Vec3f &a, const Vec3f &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3f Minus(const Vec3f &a, const Vec3f &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

Vec3f Unit(const Vec3f &v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A triangle without area has a zero cross product; returning zero avoids dividing by it.
    if (length == 0.0f) return {0, 0, 0};
    return {v[0] / length, v[1] / length, v[2] / length};
}
}  // namespace

// Cuts the polygon into a fan around its first corner, keeping the winding: corners a, b, c, d
// give a b c and a c d. Fewer than three corners add nothing.
void AddPolygon(Mesh &mesh, const std::vector<std::uint32_t> &corners, std::uint32_t surface) {
    for (std::size_t i = 2; i < corners.size(); ++i) {
        mesh.triangles.push_back({{corners[0], corners[i - 1], corners[i]}, surface});
    }
}

std::uint32_t Mesh::SurfaceIndex(const std::string &name) {
    for (std::size_t i = 0; i < surfaces.size(); ++i) {
        if (surfaces[i].name == name) return static_cast<std::uint32_t>(i);
    }
    SurfaceBase surface;
    surface.name = name;
    surfaces.push_back(surface);
    return static_cast<std::uint32_t>(surfaces.size() - 1);
}

void Mesh::ComputeNormals() {
    // Face normals, in the host's left-handed frame: corners run clockwise seen from the front.
    std::vector<Vec3f> faceNormals(triangles.size());
    std::vector<Vec3f> pointSums(points.size(), Vec3f{0, 0, 0});
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const MeshTriangle &tri = triangles[t];
        const Vec3f n = Unit(Cross(Minus(points[tri.v[1]], points[tri.v[0]]),
                                   Minus(points[tri.v[2]], points[tri.v[0]])));
        faceNormals[t] = n;
        for (std::uint32_t v : tri.v) {
            // Unit normals are summed, so a large triangle weighs no more than a small one.
            for (int i = 0; i < 3; ++i) pointSums[v][i] += n[i];
        }
    }
    cornerNormals.assign(triangles.size() * 3, Vec3f{0, 0, 0});
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const MeshTriangle &tri = triangles[t];
        const bool smooth = tri.surface < surfaces.size() && surfaces[tri.surface].smoothing;
        for (int c = 0; c < 3; ++c) {
            const Vec3f smoothed = Unit(pointSums[tri.v[c]]);
            // Opposite normals can cancel to zero at a point; such a corner takes its face normal.
            const bool usable = smooth && (smoothed[0] != 0 || smoothed[1] != 0 || smoothed[2] != 0);
            cornerNormals[t * 3 + c] = usable ? smoothed : faceNormals[t];
        }
    }
}
