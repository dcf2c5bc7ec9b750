// The camera a frame is rendered from: its rays through the points of the image, and the
// check that it is within reach of them.
#pragma once

#include <cstdint>

#include "standin/scene/scene.h"

class FrameCamera {
public:
    // The scene's camera of that id (0, or an id of no item: the first camera) at the time;
    // with no camera, one at the origin looking along +Z. Nothing moves while a frame's pixels
    // are traced, so where it is is worked out once.
    FrameCamera(const Scene &scene, ItemId chosen, double time);

    // The ray through a point of the image (pixel units from the top left).
    void Ray(double px, double py, Vec3 &origin, Vec3 &direction) const;

    // A camera farther out than rays reach would see nothing: a SceneError naming where it is.
    void RequireInReach(std::int32_t frame) const;

private:
    const Scene &scene_;
    const SceneItem *camera_;
    double time_;
    Vec3 origin_{0, 0, 0};
};
