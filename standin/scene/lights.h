// What a scene's lights give off: the light arriving at a point from one of them, before any
// shadow.
#pragma once

#include "standin/scene/scene.h"

// Where a light is at a time, worked out once for the many points it lights: its forward axis
// (distant and spot lights), its position (point and spot lights) and its cone.
struct LightPlace {
    const SceneItem *item = nullptr;
    Vec3 forward{0, 0, 0};
    Vec3 position{0, 0, 0};
    double coneCosine = 0.0;
};

LightPlace PlaceLight(const Scene &scene, const SceneItem &light, double time);

// Illumination from a placed light alone (no shadows): distant lights travel along their
// forward axis, point and spot lights from their position to the point; colour x intensity.
bool IlluminateFrom(const LightPlace &light, const double position[3], double direction[3],
                    double color[3]);

// The same for a light of the scene by its id; false for an id that is no light.
bool SceneIlluminate(const Scene &scene, ItemId light, double time, const double position[3],
                     double direction[3], double color[3]);
