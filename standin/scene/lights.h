// What a scene's lights give off: the light arriving at a point from one of them, before any
// shadow.
#pragma once

#include "standin/scene/scene.h"

// Illumination from the scene's lights alone (no shadows): distant lights travel along their
// forward axis, point and spot lights from their position to the point; colour x intensity.
bool SceneIlluminate(const Scene &scene, ItemId light, double time, const double position[3],
                     double direction[3], double color[3]);
