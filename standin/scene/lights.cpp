/*
 * Works out the direction and colour of the light reaching a point in two stages: PlaceLight asks
 * the scene for what depends on time, and IlluminateFrom then needs only arithmetic for each
 * point. A place can be reused for many points, but it keeps a pointer to the scene item, which
 * must outlive it. SceneIlluminate runs both stages for a single query.
 */
#include "standin/scene/lights.h"

#include <cmath>

LightPlace PlaceLight(const Scene &scene, const SceneItem &light, double time) {
    LightPlace place;
    place.item = &light;
    if (light.lightType != LightType::Point) place.forward = scene.WorldForward(light, time);
    if (light.lightType != LightType::Distant) place.position = scene.WorldPosition(light, time);
    // The angle is in degrees from the axis to the cone's edge: 60 gives a cosine of 0.5.
    place.coneCosine = std::cos(light.coneAngle * 3.141592653589793 / 180.0);
    return place;
}

bool IlluminateFrom(const LightPlace &light, const double position[3], double direction[3],
                    double color[3]) {
    const SceneItem &item = *light.item;
    for (int i = 0; i < 3; ++i) direction[i] = color[i] = 0.0;
    Vec3 travel;
    if (item.lightType == LightType::Distant) {
        travel = light.forward;
    } else {
        const Vec3 &from = light.position;
        travel = {position[0] - from[0], position[1] - from[1], position[2] - from[2]};
    }
    const double length =
        std::sqrt(travel[0] * travel[0] + travel[1] * travel[1] + travel[2] * travel[2]);
    // A point exactly at the light has no direction; leaving here avoids dividing by zero and
    // keeps both outputs zero.
    if (length == 0.0) return false;
    double strength = item.intensity;
    if (item.lightType == LightType::Spot) {
        // Inside the cone only.
        const Vec3 &axis = light.forward;
        const double cosine =
            (travel[0] * axis[0] + travel[1] * axis[1] + travel[2] * axis[2]) / length;
        // Cosine falls as the angle grows, so a smaller one is outside. Direction is still filled
        // in; only the colour goes black.
        if (cosine < light.coneCosine) strength = 0.0;
    }
    for (int i = 0; i < 3; ++i) {
        direction[i] = travel[i] / length;
        color[i] = item.color[i] * strength;
    }
    return strength != 0.0;
}

bool SceneIlluminate(const Scene &scene, ItemId light, double time, const double position[3],
                     double direction[3], double color[3]) {
    const SceneItem *item = scene.Find(light);
    if (!item || item->kind != ItemKindLight) {
        for (int i = 0; i < 3; ++i) direction[i] = color[i] = 0.0;
        return false;
    }
    return IlluminateFrom(PlaceLight(scene, *item, time), position, direction, color);
}
