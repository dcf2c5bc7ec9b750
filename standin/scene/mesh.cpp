#include "standin/scene/mesh.h"

#include <cmath>

namespace {
// The polygon's corners in 2-D, projected along the largest axis of its Newell normal, and
// whether they run counter-clockwise there.
std::vector<std::array<double, 2>> Projected(const Mesh &mesh,
                                             const std::vector<std::uint32_t> &corners,
                                             bool &counterClockwise) {
    double n[3] = {0, 0, 0};
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const Vec3f &a = mesh.points[corners[i]];
        const Vec3f &b = mesh.points[corners[(i + 1) % corners.size()]];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    int drop = 0;
    for (int axis = 1; axis < 3; ++axis) {
        if (std::fabs(n[axis]) > std::fabs(n[drop])) drop = axis;
    }
    const int u = (drop + 1) % 3, v = (drop + 2) % 3;
    std::vector<std::array<double, 2>> flat;
    double area = 0;
    for (std::uint32_t c : corners) flat.push_back({mesh.points[c][u], mesh.points[c][v]});
    for (std::size_t i = 0; i < flat.size(); ++i) {
        const auto &a = flat[i], &b = flat[(i + 1) % flat.size()];
        area += a[0] * b[1] - b[0] * a[1];
    }
    counterClockwise = area > 0;
    return flat;
}

double Turn(const std::array<double, 2> &a, const std::array<double, 2> &b,
            const std::array<double, 2> &c) {
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

bool Inside(const std::array<double, 2> &p, const std::array<double, 2> &a,
            const std::array<double, 2> &b, const std::array<double, 2> &c) {
    return Turn(a, b, p) > 0 && Turn(b, c, p) > 0 && Turn(c, a, p) > 0;
}
}  // namespace

void AddPolygon(Mesh &mesh, const std::vector<std::uint32_t> &corners, std::uint32_t surface) {
    if (corners.size() < 3) return;
    if (corners.size() == 3) {
        mesh.triangles.push_back({{corners[0], corners[1], corners[2]}, surface});
        return;
    }
    // Ear clipping, so that concave polygons keep their shape; corners keep their order, so
    // the triangles face the polygon's way.
    bool counterClockwise = true;
    const std::vector<std::array<double, 2>> flat = Projected(mesh, corners, counterClockwise);
    const double sense = counterClockwise ? 1.0 : -1.0;
    std::vector<std::size_t> left(corners.size());
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = i;
    std::size_t guard = 0;
    while (left.size() > 3 && guard < corners.size() * corners.size()) {
        ++guard;
        bool clipped = false;
        for (std::size_t i = 0; i < left.size() && !clipped; ++i) {
            const std::size_t a = left[(i + left.size() - 1) % left.size()], b = left[i],
                              c = left[(i + 1) % left.size()];
            if (sense * Turn(flat[a], flat[b], flat[c]) <= 0) continue;  // a reflex corner
            bool empty = true;
            for (std::size_t other : left) {
                if (other == a || other == b || other == c) continue;
                const bool in = counterClockwise ? Inside(flat[other], flat[a], flat[b], flat[c])
                                                 : Inside(flat[other], flat[c], flat[b], flat[a]);
                if (in) empty = false;
            }
            if (!empty) continue;
            mesh.triangles.push_back({{corners[a], corners[b], corners[c]}, surface});
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
        }
        if (!clipped) break;  // degenerate: fan out what is left
    }
    for (std::size_t i = 2; i < left.size(); ++i) {
        mesh.triangles.push_back(
            {{corners[left[0]], corners[left[i - 1]], corners[left[i]]}, surface});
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
        const Vec3f n = Normalized(Cross(Sub(points[tri.v[1]], points[tri.v[0]]),
                                         Sub(points[tri.v[2]], points[tri.v[0]])));
        faceNormals[t] = n;
        for (std::uint32_t v : tri.v) {
            for (int i = 0; i < 3; ++i) pointSums[v][i] += n[i];
        }
    }
    cornerNormals.assign(triangles.size() * 3, Vec3f{0, 0, 0});
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const MeshTriangle &tri = triangles[t];
        const bool smooth = tri.surface < surfaces.size() && surfaces[tri.surface].smoothing;
        for (int c = 0; c < 3; ++c) {
            const Vec3f smoothed = Normalized(pointSums[tri.v[c]]);
            const bool usable =
                smooth && (smoothed[0] != 0 || smoothed[1] != 0 || smoothed[2] != 0);
            cornerNormals[t * 3 + c] = usable ? smoothed : faceNormals[t];
        }
    }
}
