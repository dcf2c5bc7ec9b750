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

// The reflex corners of a polygon (those that do not turn its way) in a square grid of about
// one corner per cell, so that an ear is tested against the reflex corners near it only: in a
// simple polygon, a corner inside an ear means a reflex one inside it. A corner that stops
// being reflex stays in its cell, marked so.
class ReflexGrid {
public:
    explicit ReflexGrid(const std::vector<std::array<double, 2>> &flat)
        : flat_(flat), reflex_(flat.size(), false) {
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
    }

    // Records whether the corner is reflex now.
    void Set(std::size_t corner, bool reflex) {
        if (reflex == reflex_[corner]) return;
        reflex_[corner] = reflex;
        if (!reflex) {
            --count_;
            return;
        }
        ++count_;
        cells_[Cell(flat_[corner][0], 0) * side_ + Cell(flat_[corner][1], 1)].push_back(corner);
    }

    // Whether a reflex corner, other than the ear's own, lies inside the ear.
    bool AnyInside(std::size_t a, std::size_t b, std::size_t c, bool counterClockwise) const {
        if (count_ == 0) return false;
        const auto &pa = flat_[a], &pb = flat_[b], &pc = flat_[c];
        const std::size_t x0 = Cell(std::min({pa[0], pb[0], pc[0]}), 0),
                          x1 = Cell(std::max({pa[0], pb[0], pc[0]}), 0),
                          y0 = Cell(std::min({pa[1], pb[1], pc[1]}), 1),
                          y1 = Cell(std::max({pa[1], pb[1], pc[1]}), 1);
        for (std::size_t x = x0; x <= x1; ++x) {
            // Only the rows the ear crosses in this column (a long thin ear crosses few).
            std::size_t first = y0, last = y1;
            RowsCrossed(x, pa, pb, pc, first, last);
            for (std::size_t y = first; y <= last; ++y) {
                for (std::size_t other : cells_[x * side_ + y]) {
                    if (!reflex_[other] || other == a || other == b || other == c) continue;
                    if (InsideEar(flat_[other], pa, pb, pc, counterClockwise)) return true;
                }
            }
        }
        return false;
    }

private:
    // Narrows [first, last] to the rows of the cells in column x that the triangle may cross,
    // from where it lies between the column's sides, with a row to spare each way for rounding.
    void RowsCrossed(std::size_t x, const std::array<double, 2> &a, const std::array<double, 2> &b,
                     const std::array<double, 2> &c, std::size_t &first, std::size_t &last) const {
        if (scale_[0] == 0) return;
        const double left = low_[0] + static_cast<double>(x) / scale_[0],
                     right = low_[0] + static_cast<double>(x + 1) / scale_[0];
        double lowest = HUGE_VAL, highest = -HUGE_VAL;
        const auto take = [&](double y) {
            lowest = std::min(lowest, y);
            highest = std::max(highest, y);
        };
        const std::array<double, 2> *corners[3] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i) {
            const auto &p = *corners[i], &q = *corners[(i + 1) % 3];
            if (p[0] >= left && p[0] <= right) take(p[1]);
            for (double side : {left, right}) {
                if (p[0] != q[0] && (side - p[0]) * (side - q[0]) <= 0)
                    take(p[1] + (side - p[0]) * (q[1] - p[1]) / (q[0] - p[0]));
            }
        }
        if (!(lowest <= highest)) return;  // nothing found (rounding): keep every row
        const std::size_t from = Cell(lowest, 1), to = Cell(highest, 1);
        first = std::max(first, from == 0 ? 0 : from - 1);
        last = std::min(last, to + 1);
    }

    // The cell column (k = 0) or row (k = 1) of a coordinate; what is not a number goes to 0.
    std::size_t Cell(double value, int k) const {
        const double at = (value - low_[k]) * scale_[k];
        if (!(at >= 0)) return 0;
        return at >= static_cast<double>(side_ - 1) ? side_ - 1 : static_cast<std::size_t>(at);
    }

    const std::vector<std::array<double, 2>> &flat_;
    std::vector<bool> reflex_;
    std::size_t count_ = 0;  // corners reflex now
    std::size_t side_ = 1;
    double low_[2] = {HUGE_VAL, HUGE_VAL}, high_[2] = {-HUGE_VAL, -HUGE_VAL}, scale_[2] = {0, 0};
    std::vector<std::vector<std::size_t>> cells_;
};

// Ear clipping for large polygons in near-linear time: the corners form a ring, each ear is
// looked for where the last one was cut (one corner on, so that the ears stay small), and the
// grid keeps each test to the reflex corners near the ear. When a whole turn of the ring finds
// no ear (a degenerate polygon), what is left is fanned out.
void ClipLarge(Mesh &mesh, const std::vector<std::uint32_t> &corners, std::uint32_t surface,
               const std::vector<std::array<double, 2>> &flat, bool counterClockwise) {
    const std::size_t n = corners.size();
    const double sense = counterClockwise ? 1.0 : -1.0;
    std::vector<std::size_t> previous(n), next(n);
    for (std::size_t i = 0; i < n; ++i) {
        previous[i] = (i + n - 1) % n;
        next[i] = (i + 1) % n;
    }
    const auto convex = [&](std::size_t i) {
        return sense * Turn(flat[previous[i]], flat[i], flat[next[i]]) > 0;
    };
    ReflexGrid grid(flat);
    for (std::size_t i = 0; i < n; ++i) grid.Set(i, !convex(i));
    std::size_t left = n, at = 0, tried = 0;
    while (left > 3 && tried < left) {
        const std::size_t a = previous[at], c = next[at];
        if (!convex(at) || grid.AnyInside(a, at, c, counterClockwise)) {
            at = c;
            ++tried;
            continue;
        }
        // Clip the ear; its neighbours turn anew.
        mesh.triangles.push_back({{corners[a], corners[at], corners[c]}, surface});
        next[a] = c;
        previous[c] = a;
        grid.Set(a, !convex(a));
        grid.Set(c, !convex(c));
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
