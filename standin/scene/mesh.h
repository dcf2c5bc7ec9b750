// Triangle meshes for the renderer: built-in primitives or object files, with the base values
// of their surfaces.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin/base/user_error.h"
#include "standin/base/vector_math.h"

struct MeshError : UserError {
    using UserError::UserError;
};

// A surface's own values, before any shader runs.
struct SurfaceBase {
    std::string name;
    std::array<double, 3> color{0.78, 0.78, 0.78};
    double luminosity = 0.0;
    double diffuse = 1.0;
    double specular = 0.0;
    double glossiness = 64.0;  // the highlight exponent; roughness is its reciprocal
    double mirror = 0.0;
    double transparency = 0.0;
    bool smoothing = false;
};

struct MeshTriangle {
    std::uint32_t v[3];
    std::uint32_t surface;
};

struct Mesh {
    std::vector<Vec3f> points;
    std::vector<MeshTriangle> triangles;
    std::vector<SurfaceBase> surfaces;
    // Per triangle corner: the shading normal (smoothed across a smoothing surface).
    std::vector<Vec3f> cornerNormals;
    // Polygons as the file held them (before triangulation), for counting.
    std::size_t polygonCount = 0;

    // Computes cornerNormals from the geometry and each surface's smoothing flag.
    void ComputeNormals();
};

// Adds a polygon as triangles cut by ear clipping, which keeps a concave polygon's shape, in
// time near-linear in its corners; each triangle runs the polygon's way. Fewer than 3 corners
// add none.
void AddPolygon(Mesh &mesh, const std::vector<std::uint32_t> &corners, std::uint32_t surface);
