#include "standin/scene/lights.h"

#include <cmath>

bool SceneIlluminate(const Scene &scene, ItemId light, double time, const double position[3],
                     double direction[3], double color[3]) {
    const SceneItem *item = scene.Find(light);
    for (int i = 0; i < 3; ++i) direction[i] = color[i] = 0.0;
    if (!item || item->kind != ItemKindLight) return false;
    Vec3 travel;
    if (item->lightType == LightType::Distant) {
        travel = scene.WorldForward(*item, time);
    } else {
        const Vec3 from = scene.WorldPosition(*item, time);
        travel = {position[0] - from[0], position[1] - from[1], position[2] - from[2]};
    }
    const double length =
        std::sqrt(travel[0] * travel[0] + travel[1] * travel[1] + travel[2] * travel[2]);
    if (length == 0.0) return false;
    double strength = item->intensity;
    if (item->lightType == LightType::Spot) {
        // Inside the cone only.
        const Vec3 axis = scene.WorldForward(*item, time);
        const double cosine =
            (travel[0] * axis[0] + travel[1] * axis[1] + travel[2] * axis[2]) / length;
        if (cosine < std::cos(item->coneAngle * 3.141592653589793 / 180.0)) strength = 0.0;
    }
    for (int i = 0; i < 3; ++i) {
        direction[i] = travel[i] / length;
        color[i] = item->color[i] * strength;
    }
    return strength != 0.0;
}
