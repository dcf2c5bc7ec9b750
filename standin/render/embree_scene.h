// The renderer's Embree side: a device that reports its errors, the BVHs built over a frame's
// triangles in the world, and the ray queries on them.
#pragma once

#include <embree3/rtcore.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "standin/base/vector_math.h"
#include "standin/scene/mesh.h"

// A ray as cast: origin and direction.
using CastRay = std::array<float, 6>;

// Rays start this far from their origin, so that a surface does not hit itself.
inline constexpr float RayEpsilon = 1e-4f;

// How far from the world's origin a ray may start: Embree takes no ray whose origin or
// direction reaches about 1.8e18 on an axis (it stops the program). A ray from farther out, or
// one that is not a number, meets nothing.
inline constexpr double RayReach = 1e18;

// An intersection's distance along the ray (-1 for none), its object and triangle, and the
// triangle's barycentric coordinates there.
struct Hit {
    double distance = -1.0;
    unsigned object = 0, triangle = 0;
    float u = 0, v = 0;
};

// One object's triangles for the BVHs: its points in the world and its triangles by corner.
struct WorldGeometry {
    const std::vector<Vec3> *points;
    const std::vector<MeshTriangle> *triangles;
    bool seenByRays;  // false: the camera sees it, shadows, reflections and shader rays do not
};

// The ray from RayEpsilon to far, every geometry's mask, no hit yet.
RTCRayHit RayHitFor(const CastRay &ray, float far);

class EmbreeScene {
public:
    // Creates the device with its error callback. Throws HostError when Embree cannot start.
    EmbreeScene();
    ~EmbreeScene();
    EmbreeScene(const EmbreeScene &) = delete;
    EmbreeScene &operator=(const EmbreeScene &) = delete;

    // Builds the BVHs anew over the objects (geometry id = index): one with every object, one
    // with the objects seen by rays. Throws HostError when Embree reports an error.
    void Build(const std::vector<WorldGeometry> &objects);
    bool built() const { return scene_ != nullptr; }

    // The nearest hit up to far: in everything for a camera ray, else in what rays see. A ray
    // beyond RayReach meets nothing.
    Hit Intersect(bool cameraRay, const CastRay &ray, float far) const;
    // Whether something that rays see lies on the ray before far; nothing, beyond RayReach.
    bool Occluded(const CastRay &ray, float far) const;

private:
    [[noreturn]] void Fail() const;
    static void OnError(void *self, RTCError code, const char *text);

    RTCDevice device_ = nullptr;
    RTCScene scene_ = nullptr;         // everything: what the camera sees
    RTCScene raysScene_ = nullptr;     // without objects unseen by rays
    RTCError error_ = RTC_ERROR_NONE;  // the first error the device reported
};
