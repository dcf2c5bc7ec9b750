/*
 * Keeps a frame's placed lights and their last shadow answers in two parallel lists, both indexed
 * by the place within a light's id; Place refills them together and Clear empties them together.
 */
#include "standin/render/frame_lights.h"

#include <cstring>

void FrameLights::Place(const Scene &scene, double time) {
    places_.clear();
    for (const SceneItem &light : scene.Items(ItemKindLight))
        places_.push_back(PlaceLight(scene, light, time));
    // Fresh entries have cast false, so no answer from an earlier placing can be given again.
    lastShadows_.assign(places_.size(), ShadowRay{});
}

void FrameLights::Clear() {
    places_.clear();
    lastShadows_.clear();
}

const LightPlace *FrameLights::Find(ItemId light) const {
    const std::size_t place = PlaceOfId(light);
    // Ids of other kinds can carry the same place number, so the kind is checked as well.
    if (KindOfId(light) != ItemKindLight || place >= places_.size()) return nullptr;
    return &places_[place];
}

bool FrameLights::Blocked(ItemId light, const CastRay &ray, float far, const EmbreeScene &embree,
                          std::uint64_t &rays) {
    ShadowRay *last = Find(light) ? &lastShadows_[PlaceOfId(light)] : nullptr;
    if (last && last->cast && std::memcmp(&last->ray, &ray, sizeof ray) == 0 &&
        std::memcmp(&last->far, &far, sizeof far) == 0) {
        return last->blocked;
    }
    ++rays;
    const bool blocked = embree.Occluded(ray, far);
    if (last) *last = {ray, far, blocked, true};
    return blocked;
}
