#include "standin/scene/mesh.h"

#include <algorithm>
#include <cmath>

namespace {
// Polygons of up to this many corners are cut as they always were.
constexpr std::size_t SmallPolygon = 32;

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

// Whether p lies strictly inside the ear a-b-c of a polygon that runs that way.
bool InsideEar(const std::array<double, 2> &p, const std::array<double, 2> &a,
               const std::array<double, 2> &b, const std::array<double, 2> &c,
               bool counterClockwise) {
    return counterClockwise ? Inside(p, a, b, c) : Inside(p, c, b, a);
}

// Ear clipping as small polygons have always been cut: the first ear in the corners' order is
// clipped, again and again. It looks at every corner for every ear, so it is kept for polygons
// small enough that this costs nothing; their triangles stay as they were.
void ClipSmall(Mesh &mesh, const std::vector<std::uint32_t> &corners, std::uint32_t surface,
               const std::vector<std::array<double, 2>> &flat, bool counterClockwise) {
    const double sense = counterClockwise ? 1.0 : -1.0;
    std::vector<std::size_t> left(corners.size());
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = i;
    while (left.size() > 3) {
        bool clipped = false;
        for (std::size_t i = 0; i < left.size() && !clipped; ++i) {
            const std::size_t a = left[(i + left.size() - 1) % left.size()], b = left[i],
                              c = left[(i + 1) % left.size()];
            if (sense * Turn(flat[a], flat[b], flat[c]) <= 0) continue;  // a reflex corner
            bool empty = true;
            for (std::size_t other : left) {
                if (other == a || other == b || other == c) continue;
                if (InsideEar(flat[other], flat[a], flat[b], flat[c], counterClockwise))
                    empty = false;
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

// The corners of a polygon in a square grid of about one corner per cell, so that an ear is
// tested against the corners near it only. Clipped corners stay in their cells, marked gone.
class CornerGrid {
public:
    explicit CornerGrid(const std::vector<std::array<double, 2>> &flat) : flat_(flat) {
        side_ = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(flat.size()))));
        for (const auto &p : flat) {
            for (int k = 0; k < 2; ++k) {
                low_[k] = std::min(low_[k], p[k]);
                high_[k] = std::max(high_[k], p[k]);
            }
        }
        for (int k = 0; k < 2; ++k) {
            scale_[k] = high_[k] > low_[k] ? static_cast<double>(side_) / (high_[k] - low_[k]) : 0;
        }
        cells_.resize(side_ * side_);
        for (std::size_t i = 0; i < flat.size(); ++i) {
            cells_[Cell(flat[i][0], 0) * side_ + Cell(flat[i][1], 1)].push_back(i);
        }
    }

    // Whether a corner still in the polygon, other than the ear's own, lies inside the ear.
    bool AnyInside(std::size_t a, std::size_t b, std::size_t c, bool counterClockwise,
                   const std::vector<bool> &gone) const {
        const auto &pa = flat_[a], &pb = flat_[b], &pc = flat_[c];
        const std::size_t x0 = Cell(std::min({pa[0], pb[0], pc[0]}), 0),
                          x1 = Cell(std::max({pa[0], pb[0], pc[0]}), 0),
                          y0 = Cell(std::min({pa[1], pb[1], pc[1]}), 1),
                          y1 = Cell(std::max({pa[1], pb[1], pc[1]}), 1);
        for (std::size_t x = x0; x <= x1; ++x) {
            for (std::size_t y = y0; y <= y1; ++y) {
                for (std::size_t other : cells_[x * side_ + y]) {
                    if (gone[other] || other == a || other == b || other == c) continue;
                    if (InsideEar(flat_[other], pa, pb, pc, counterClockwise)) return true;
                }
            }
        }
        return false;
    }

private:
    // The cell column (k = 0) or row (k = 1) of a coordinate; what is not a number goes to 0.
    std::size_t Cell(double value, int k) const {
        const double at = (value - low_[k]) * scale_[k];
        if (!(at >= 0)) return 0;
        return at >= static_cast<double>(side_ - 1) ? side_ - 1 : static_cast<std::size_t>(at);
    }

    const std::vector<std::array<double, 2>> &flat_;
    std::size_t side_ = 1;
    double low_[2] = {HUGE_VAL, HUGE_VAL}, high_[2] = {-HUGE_VAL, -HUGE_VAL}, scale_[2] = {0, 0};
    std::vector<std::vector<std::size_t>> cells_;
};

// Ear clipping for large polygons in near-linear time: the corners form a ring, each ear is
// looked for where the last one was cut (one corner on, so that the ears stay small), and the
// grid keeps each test to the corners near the ear. When a whole turn of the ring finds no
// ear (a degenerate polygon), what is left is fanned out.
void ClipLarge(Mesh &mesh, const std::vector<std::uint32_t> &corners, std::uint32_t surface,
               const std::vector<std::array<double, 2>> &flat, bool counterClockwise) {
    const std::size_t n = corners.size();
    const double sense = counterClockwise ? 1.0 : -1.0;
    const CornerGrid grid(flat);
    std::vector<std::size_t> previous(n), next(n);
    for (std::size_t i = 0; i < n; ++i) {
        previous[i] = (i + n - 1) % n;
        next[i] = (i + 1) % n;
    }
    std::vector<bool> gone(n, false);
    std::size_t left = n, at = 0, tried = 0;
    while (left > 3 && tried < left) {
        const std::size_t a = previous[at], c = next[at];
        const bool ear = sense * Turn(flat[a], flat[at], flat[c]) > 0 &&
                         !grid.AnyInside(a, at, c, counterClockwise, gone);
        if (!ear) {
            at = c;
            ++tried;
            continue;
        }
        mesh.triangles.push_back({{corners[a], corners[at], corners[c]}, surface});
        gone[at] = true;
        next[a] = c;
        previous[c] = a;
        --left;
        tried = 0;
        at = next[c];
    }
    for (std::size_t i = next[at], j = next[i]; j != at; i = j, j = next[j]) {
        mesh.triangles.push_back({{corners[at], corners[i], corners[j]}, surface});
    }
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
    if (corners.size() <= SmallPolygon)
        ClipSmall(mesh, corners, surface, flat, counterClockwise);
    else
        ClipLarge(mesh, corners, surface, flat, counterClockwise);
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
