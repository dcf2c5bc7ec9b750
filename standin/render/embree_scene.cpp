// The renderer's Embree calls: the device with its error callback, the BVH build over a frame's
// triangles, and the ray queries.
#include "standin/render/embree_scene.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "standin/module/handler.h"

namespace {
bool WithinReach(const CastRay &ray, float far) {
    for (float v : ray) {
        if (!(std::fabs(v) <= RayReach)) return false;
    }
    return !std::isnan(far);
}
}  // namespace

RTCRayHit RayHitFor(const CastRay &ray, float far) {
    RTCRayHit rh{};
    rh.ray.org_x = ray[0];
    rh.ray.org_y = ray[1];
    rh.ray.org_z = ray[2];
    rh.ray.dir_x = ray[3];
    rh.ray.dir_y = ray[4];
    rh.ray.dir_z = ray[5];
    rh.ray.tnear = RayEpsilon;
    rh.ray.tfar = far;
    rh.ray.mask = 0xFFFFFFFFu;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    return rh;
}

EmbreeScene::EmbreeScene() {
    // One thread, as the host calls the module from one; errors are reported from the start.
    device_ = rtcNewDevice("threads=1");
    if (!device_) throw HostError("Embree could not start");
    rtcSetDeviceErrorFunction(device_, OnError, this);
}

EmbreeScene::~EmbreeScene() {
    if (scene_) rtcReleaseScene(scene_);
    if (raysScene_) rtcReleaseScene(raysScene_);
    rtcReleaseDevice(device_);
}

void EmbreeScene::OnError(void *self, RTCError code, const char *) {
    EmbreeScene &scene = *static_cast<EmbreeScene *>(self);
    if (scene.error_ == RTC_ERROR_NONE) scene.error_ = code;
}

void EmbreeScene::Fail() const {
    const RTCError code = error_ != RTC_ERROR_NONE ? error_ : rtcGetDeviceError(device_);
    throw HostError("Embree failed with error " + std::to_string(code));
}

void EmbreeScene::Build(const std::vector<WorldGeometry> &objects) {
    // New scenes, robust so that no cracks open along shared edges.
    for (RTCScene *each : {&scene_, &raysScene_}) {
        if (*each) rtcReleaseScene(*each);
        *each = rtcNewScene(device_);
        rtcSetSceneFlags(*each, RTC_SCENE_FLAG_ROBUST);
    }
    for (unsigned id = 0; id < objects.size(); ++id) {
        const std::vector<Vec3> &points = *objects[id].points;
        const std::vector<MeshTriangle> &triangles = *objects[id].triangles;

        // A triangle geometry with room for at least one point and one triangle.
        RTCGeometry geometry = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto *vertices = static_cast<float *>(
            rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                    3 * sizeof(float), std::max<std::size_t>(points.size(), 1)));
        auto *indices = static_cast<unsigned *>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned),
            std::max<std::size_t>(triangles.size(), 1)));
        if (!vertices || !indices) Fail();

        // Fill the buffers: world points narrowed to float, corners as they are; an object
        // without triangles gets one empty triangle at the origin.
        for (std::size_t i = 0; i < points.size(); ++i) {
            for (int c = 0; c < 3; ++c) vertices[i * 3 + c] = static_cast<float>(points[i][c]);
        }
        for (std::size_t t = 0; t < triangles.size(); ++t) {
            for (int c = 0; c < 3; ++c) indices[t * 3 + c] = triangles[t].v[c];
        }
        if (triangles.empty()) {
            vertices[0] = vertices[1] = vertices[2] = 0;
            indices[0] = indices[1] = indices[2] = 0;
        }

        // Attach it under its object's index to both scenes, or only the camera's.
        rtcCommitGeometry(geometry);
        rtcAttachGeometryByID(scene_, geometry, id);
        if (objects[id].seenByRays) rtcAttachGeometryByID(raysScene_, geometry, id);
        rtcReleaseGeometry(geometry);
    }

    // Build the BVHs; a failed build shows as an error from the device.
    rtcCommitScene(scene_);
    rtcCommitScene(raysScene_);
    if (error_ != RTC_ERROR_NONE) Fail();
}

Hit EmbreeScene::Intersect(bool cameraRay, const CastRay &ray, float far) const {
    if (!WithinReach(ray, far)) return Hit{};
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit rh = RayHitFor(ray, far);
    rtcIntersect1(cameraRay ? scene_ : raysScene_, &context, &rh);
    Hit hit;
    if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) return hit;
    hit.distance = rh.ray.tfar;
    hit.object = rh.hit.geomID;
    hit.triangle = rh.hit.primID;
    hit.u = rh.hit.u;
    hit.v = rh.hit.v;
    return hit;
}

bool EmbreeScene::Occluded(const CastRay &ray, float far) const {
    if (!WithinReach(ray, far)) return false;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit rh = RayHitFor(ray, far);
    rtcOccluded1(raysScene_, &context, &rh.ray);
    return rh.ray.tfar < 0;  // Embree marks a blocked ray with -inf
}
