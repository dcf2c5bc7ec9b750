/*
 * Turns points of the image into world rays for one frame: the constructor settles the camera and
 * its position once, and both the rays and the reach check read that stored position.
 */
#include "standin/render/frame_camera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "standin/base/vector_math.h"
#include "standin/render/embree_scene.h"

FrameCamera::FrameCamera(const Scene &scene, ItemId chosen, double time)
    : scene_(scene), camera_(nullptr), time_(time) {
    const auto &cameras = scene.Items(ItemKindCamera);
    if (cameras.empty()) return;
    camera_ = chosen ? scene.Find(chosen) : nullptr;
    if (!camera_) camera_ = &cameras.front();
    origin_ = scene.WorldPosition(*camera_, time);
}

void FrameCamera::Ray(double px, double py, Vec3 &origin, Vec3 &direction) const {
    const SceneSettings &s = scene_.settings;
    const double half = s.height / 2.0;
    // Both axes are divided by half the height, so pixels stay square: at 640 by 480, px 640 gives
    // 320 / 240 = 1.33 and py 0 gives 1.
    Vec3 local{(px - s.width / 2.0) / half, (s.height / 2.0 - py) / half, 3.2};
    if (!camera_) {
        origin = {0, 0, 0};
        direction = Unit(local);
        return;
    }
    local[2] = camera_->zoom;
    origin = origin_;
    // The transform moves points, so the ray's tip is moved and the origin subtracted to leave a
    // direction.
    const Vec3 tip = scene_.PointToWorld(*camera_, Unit(local), time_);
    direction = Unit(Sub(tip, origin));
}

void FrameCamera::RequireInReach(std::int32_t frame) const {
    // A NaN coordinate fails this comparison too, so it is refused like one too far out.
    if (!camera_ || std::all_of(origin_.begin(), origin_.end(),
                                [](double v) { return std::fabs(v) <= RayReach; })) {
        return;
    }
    char where[128];
    std::snprintf(where, sizeof where, "[%g, %g, %g]", origin_[0], origin_[1], origin_[2]);
    const std::string file = scene_.path.empty() ? "" : scene_.path + ": ";
    throw SceneError(file + "camera \"" + camera_->name + "\" is at " + where + " at frame " +
                     std::to_string(frame) + ", farther from the origin than rays reach (" +
                     "1e+18 on each axis)");
}
