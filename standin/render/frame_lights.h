// A frame's lights while its pixels are traced: each placed once, and each light's last
// shadow ray with its answer.
#pragma once

#include <cstdint>
#include <vector>

#include "standin/render/embree_scene.h"
#include "standin/scene/lights.h"

class FrameLights {
public:
    // Places the scene's lights at the time, for pixels in which nothing moves.
    void Place(const Scene &scene, double time);
    void Clear();

    // The placed light of an id, or null (an id that is no light, or nothing placed).
    const LightPlace *Find(ItemId light) const;

    // Whether a shadow ray towards the light meets a surface before far. A point's shaders and
    // the host's lighting after them ask the same of a light from the same point, so each
    // light's last answer is kept and given again for the same ray, to the bit; other rays are
    // Embree's, counted in rays.
    bool Blocked(ItemId light, const CastRay &ray, float far, const EmbreeScene &embree,
                 std::uint64_t &rays);

private:
    struct ShadowRay {
        CastRay ray{};
        float far = 0;
        bool blocked = false;
        bool cast = false;
    };
    std::vector<LightPlace> places_;
    std::vector<ShadowRay> lastShadows_;
};
