// The scene model: items in the host's order with their ids and parents, keyframed motion
// between keys, and the transforms from an item's own frame into the world.
#include "standin/scene/scene.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace {
ItemId MakeId(std::int32_t kind, std::size_t index) {
    return (static_cast<ItemId>(kind + 1) << 24) | static_cast<ItemId>(index + 1);
}

const char *KindName(std::int32_t kind) {
    return kind == ItemKindObject ? "object" : kind == ItemKindLight ? "light" : "camera";
}

// The sines and cosines of a rotation's three angles. A render turns every ray by the same few
// rotations (the camera's, the lights', the objects'), so the last few are kept per thread,
// found by the angles' exact bits: a kept turn gives the very values worked out again would.
struct Turn {
    std::array<std::uint64_t, 3> bits{};  // the angles' bits
    double sinH = 0, cosH = 1, sinP = 0, cosP = 1, sinB = 0, cosB = 1;
    bool set = false;
};

Turn MakeTurn(const Vec3 &degrees, const std::array<std::uint64_t, 3> &bits) {
    const double h = degrees[0] * Pi / 180.0, p = degrees[1] * Pi / 180.0,
                 b = degrees[2] * Pi / 180.0;
    return {bits,        std::sin(h), std::cos(h), std::sin(p),
            std::cos(p), std::sin(b), std::cos(b), true};
}

const Turn &TurnOf(const Vec3 &degrees) {
    constexpr std::size_t Kept = 16;
    thread_local std::array<Turn, Kept> kept;
    std::array<std::uint64_t, 3> bits;
    std::memcpy(bits.data(), degrees.data(), sizeof bits);
    const std::uint64_t mixed = (bits[0] * 0x9E3779B97F4A7C15ull) ^
                                (bits[1] * 0xC2B2AE3D27D4EB4Full) ^
                                (bits[2] * 0x165667B19E3779F9ull);
    Turn &slot = kept[(mixed >> 59) & (Kept - 1)];
    if (!slot.set || slot.bits != bits) slot = MakeTurn(degrees, bits);
    return slot;
}
}  // namespace

Vec3 RotateHpb(const Vec3 &v, const Vec3 &degrees) {
    const Turn &t = TurnOf(degrees);
    // Bank about Z.
    const double x1 = v[0] * t.cosB - v[1] * t.sinB;
    const double y1 = v[0] * t.sinB + v[1] * t.cosB;
    const double z1 = v[2];
    // Pitch about X: positive pitch turns +Z down.
    const double y2 = y1 * t.cosP - z1 * t.sinP;
    const double z2 = y1 * t.sinP + z1 * t.cosP;
    // Heading about Y: positive heading turns +Z towards +X.
    const double x3 = x1 * t.cosH + z2 * t.sinH;
    const double z3 = -x1 * t.sinH + z2 * t.cosH;
    return {x3, y2, z3};
}

ItemId Scene::Add(SceneItem item) {
    std::vector<SceneItem> &list = item.kind == ItemKindObject  ? objects_
                                   : item.kind == ItemKindLight ? lights_
                                                                : cameras_;
    item.id = MakeId(item.kind, list.size());
    list.push_back(std::move(item));
    return list.back().id;
}

void Scene::ResolveParents() {
    for (auto *list : {&objects_, &lights_, &cameras_}) {
        for (SceneItem &item : *list) {
            if (item.parentName.empty()) continue;
            const SceneItem *parent = nullptr;
            for (std::int32_t kind : {ItemKindObject, ItemKindLight, ItemKindCamera}) {
                if (!parent) parent = FindByName(kind, item.parentName);
            }
            if (!parent) {
                throw SceneError(std::string(KindName(item.kind)) + " \"" + item.name +
                                 "\": unknown parent \"" + item.parentName + "\"");
            }
            item.parent = parent->id;
        }
    }
    // A parent chain must end: each chain is walked once, its items marked as they are met,
    // so that a chain of any length costs its length and a cycle is met again while walked.
    enum class Walk { NotYet, Walking, Ends };
    std::map<ItemId, Walk> walked;
    for (auto *list : {&objects_, &lights_, &cameras_}) {
        for (const SceneItem &item : *list) {
            std::vector<ItemId> chain;
            for (const SceneItem *each = &item; each; each = Find(each->parent)) {
                Walk &state = walked[each->id];
                if (state == Walk::Ends) break;
                if (state == Walk::Walking)
                    throw SceneError("\"" + item.name + "\": parents form a cycle");
                state = Walk::Walking;
                chain.push_back(each->id);
                if (each->parent == 0) break;
            }
            for (ItemId id : chain) walked[id] = Walk::Ends;
        }
    }
}

const SceneItem *Scene::FindByName(std::int32_t kind, const std::string &name) const {
    for (const SceneItem &item : Items(kind)) {
        if (item.name == name) return &item;
    }
    return nullptr;
}

double Scene::FrameAt(double time) const { return time * settings.framesPerSecond; }

MotionKey Scene::OwnMotion(const SceneItem &item, double time) const {
    if (held_.held && time == held_.time) {
        const std::int32_t kind = KindOfId(item.id);
        const std::size_t index = PlaceOfId(item.id);
        if (kind >= 0 && kind < 3 && index < held_.byKind[kind].size() &&
            &Items(kind)[index] == &item) {
            return held_.byKind[kind][index];
        }
    }
    return KeyedMotion(item, time);
}

void Scene::HoldMotion(double time) {
    HeldMotion held;
    for (std::int32_t kind : {ItemKindObject, ItemKindLight, ItemKindCamera}) {
        for (const SceneItem &item : Items(kind))
            held.byKind[kind].push_back(KeyedMotion(item, time));
    }
    held.time = time;
    held.held = true;
    held_ = std::move(held);
}

MotionKey Scene::KeyedMotion(const SceneItem &item, double time) const {
    const auto overridden = motionOverrides.find(item.id);
    if (overridden != motionOverrides.end()) return overridden->second;
    if (item.keys.empty()) return MotionKey();
    // Keys are compared as times, worked out as the evaluation time is (frame / fps), so
    // that at a key's frame the time is the key's time and the value is the key's value.
    const double fps = settings.framesPerSecond;
    const auto keyTime = [fps](const MotionKey &key) { return key.frame / fps; };
    if (time <= keyTime(item.keys.front())) return item.keys.front();
    if (time >= keyTime(item.keys.back())) return item.keys.back();
    std::size_t i = 1;
    while (keyTime(item.keys[i]) < time) ++i;
    const MotionKey &a = item.keys[i - 1], &b = item.keys[i];
    if (time == keyTime(b)) return b;
    const double t = (time - keyTime(a)) / (keyTime(b) - keyTime(a));
    MotionKey key;
    key.frame = FrameAt(time);
    key.position = Lerp(a.position, b.position, t);
    key.rotation = Lerp(a.rotation, b.rotation, t);
    key.scale = Lerp(a.scale, b.scale, t);
    return key;
}

Vec3 Scene::RotateToWorld(const SceneItem &item, const Vec3 &local, double time) const {
    Vec3 v = local;
    for (const SceneItem *each = &item; each; each = Find(each->parent))
        v = RotateHpb(v, OwnMotion(*each, time).rotation);
    return v;
}

Vec3 Scene::ToWorld(const SceneItem &item, const Vec3 &local, double time) const {
    Vec3 v = local;
    for (const SceneItem *parent = Find(item.parent); parent; parent = Find(parent->parent)) {
        // The parent's scale and rotation carry the child's offset, then its position.
        const MotionKey own = OwnMotion(*parent, time);
        const Vec3 scaled{v[0] * own.scale[0], v[1] * own.scale[1], v[2] * own.scale[2]};
        const Vec3 turned = RotateHpb(scaled, own.rotation);
        v = {turned[0] + own.position[0], turned[1] + own.position[1], turned[2] + own.position[2]};
    }
    return v;
}

Vec3 Scene::WorldPosition(const SceneItem &item, double time) const {
    return ToWorld(item, OwnMotion(item, time).position, time);
}

Vec3 Scene::PointToWorld(const SceneItem &item, const Vec3 &local, double time) const {
    const MotionKey own = OwnMotion(item, time);
    const Vec3 scaled{local[0] * own.scale[0], local[1] * own.scale[1], local[2] * own.scale[2]};
    const Vec3 turned = RotateHpb(scaled, own.rotation);
    return ToWorld(
        item,
        {turned[0] + own.position[0], turned[1] + own.position[1], turned[2] + own.position[2]},
        time);
}

Vec3 Scene::NormalToWorld(const SceneItem &item, const Vec3 &local, double time) const {
    Vec3 n = local;
    for (const SceneItem *each = &item; each; each = Find(each->parent)) {
        const MotionKey own = OwnMotion(*each, time);
        for (int i = 0; i < 3; ++i) n[i] = own.scale[i] != 0.0 ? n[i] / own.scale[i] : 0.0;
        n = RotateHpb(n, own.rotation);
    }
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length == 0.0) return n;
    return {n[0] / length, n[1] / length, n[2] / length};
}

Vec3 Scene::WorldForward(const SceneItem &item, double time) const {
    return RotateToWorld(item, {0, 0, 1}, time);
}

Vec3 Scene::Parameter(ItemId id, std::int32_t code, double time) const {
    const SceneItem *item = Find(id);
    if (!item) return {0, 0, 0};
    const MotionKey own = OwnMotion(*item, time);
    switch (code) {
        case ItemParamPosition: return own.position;
        case ItemParamRotation:
            return {own.rotation[0] * Pi / 180.0, own.rotation[1] * Pi / 180.0,
                    own.rotation[2] * Pi / 180.0};
        case ItemParamScale: return own.scale;
        case ItemParamWorldPosition: return WorldPosition(*item, time);
        default: return {0, 0, 0};
    }
}
