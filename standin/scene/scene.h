// The stand-in host's scene: objects, lights and cameras in the host's order with keyframed
// motion and parents, the scene info and the ambient colour, read from a JSON scene file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/services.h"
#include "standin/base/user_error.h"
#include "standin/base/vector_math.h"
#include "standin/scene/textures.h"

struct SceneError : UserError {
    using UserError::UserError;
    std::string Message() const override { return std::string("scene: ") + what(); }
};

// One key: a frame and the item's own position, rotation (degrees: heading, pitch, bank)
// and scale there.
struct MotionKey {
    double frame = 0.0;
    Vec3 position{0, 0, 0};
    Vec3 rotation{0, 0, 0};
    Vec3 scale{1, 1, 1};
};

enum class LightType { Distant, Point, Spot };

// A server of the module used by the scene, with the records its instance loads.
struct ServerUse {
    std::string server;
    std::vector<std::string> records;
    // Values by the labels of the tool's own panel, which the records are made from by playing
    // the panel (LABEL[N] names the N-th control of a repeated label); over the records given.
    std::vector<std::pair<std::string, std::string>> settings;
    std::string where;  // its place in the scene file ("objects[0].motion[1]"), for messages
};

// A surface's values as the scene sets them (over the mesh's own), and its shader stack.
struct SurfaceSettings {
    std::string name;
    std::optional<Vec3> color;
    std::optional<double> luminosity, diffuse, specular, glossiness, mirror, transparency;
    std::optional<bool> smoothing;
    std::vector<Texture> textures;  // laid over the values, in order, before the shaders run
    std::vector<ServerUse> shaders;
};

// What an item's id says: its kind, and its place among the items of that kind, from 0 (an id
// of no place, such as 0, gives a place past every list).
inline std::int32_t KindOfId(ItemId id) { return static_cast<std::int32_t>(id >> 24) - 1; }
inline std::size_t PlaceOfId(ItemId id) { return static_cast<std::size_t>(id & 0xFFFFFF) - 1; }

struct SceneItem {
    std::int32_t kind = ItemKindObject;
    ItemId id = 0;
    std::string name;
    std::vector<MotionKey> keys;            // sorted by frame; empty means rest at the origin
    std::string parentName;                 // "" for none
    ItemId parent = 0;                      // resolved from parentName
    std::vector<ServerUse> motionHandlers;  // item-motion handlers, applied in order
    std::optional<ServerUse> replacement;   // objects: an object-replacement handler

    // Lights.
    LightType lightType = LightType::Distant;
    Vec3 color{1, 1, 1};
    double intensity = 1.0;
    std::uint32_t flags = 0;
    bool shadows = true;
    double coneAngle = 30.0;  // spot lights, degrees

    // Cameras.
    double zoom = 3.2;

    // Objects: a built-in primitive ("plane", "box", "sphere", "disc") of a size, or a mesh
    // file (relative paths from the scene file's folder); and the surfaces' settings.
    std::string primitive;
    double primitiveSize = 1.0;
    std::string meshFile;
    bool unseenByRays = false;  // seen by the camera only: no shadows, reflections or shader rays
    std::vector<SurfaceSettings> surfaces;
};

struct SceneSettings {
    std::string filename;
    std::int32_t firstFrame = 0;
    std::int32_t lastFrame = 0;
    double framesPerSecond = 30.0;
    std::int32_t width = 640;
    std::int32_t height = 480;
    Vec3 ambient{0, 0, 0};
    Vec3 background{0, 0, 0};
    std::string contentDirectory;
    // Whether rendered pictures keep the frame's alpha (coverage), else they are opaque.
    bool alpha = false;
};

class Scene {
public:
    // Parses a scene from JSON text; throws SceneError naming the problem.
    static Scene FromJson(const std::string &text);
    // Reads a scene file; throws SceneError.
    static Scene Load(const std::string &path);
    // The scene of a file's text, as Load reads it: messages name the file, and the names of
    // files in it are taken from the file's folder.
    static Scene Parse(const std::string &text, const std::string &path);

    Scene() = default;

    SceneSettings settings;
    // The file the scene was read from ("" when made in memory), for messages.
    std::string path;
    // The image filters applied to every frame, in order ("filters").
    std::vector<ServerUse> filters;

    // Adds an item at the end of its kind; returns its id.
    ItemId Add(SceneItem item);
    // Resolves parent names into ids; throws SceneError for an unknown parent or a cycle.
    void ResolveParents();

    const std::vector<SceneItem> &Items(std::int32_t kind) const {
        switch (kind) {
            case ItemKindObject: return objects_;
            case ItemKindLight: return lights_;
            case ItemKindCamera: return cameras_;
            default: return none_;
        }
    }
    const SceneItem *Find(ItemId id) const {
        const std::vector<SceneItem> &list = Items(KindOfId(id));
        const std::size_t place = PlaceOfId(id);
        return place < list.size() ? &list[place] : nullptr;
    }
    SceneItem *Find(ItemId id) {
        return const_cast<SceneItem *>(static_cast<const Scene *>(this)->Find(id));
    }
    // The first item of the kind with that name, or null.
    const SceneItem *FindByName(std::int32_t kind, const std::string &name) const;

    double FrameAt(double time) const;

    // Motion that replaces an item's keys for the frame being evaluated (what its motion
    // handlers made of it), in degrees like the keys.
    std::map<ItemId, MotionKey> motionOverrides;

    // The item's own keyed values at a time (linear between keys), or its override.
    MotionKey OwnMotion(const SceneItem &item, double time) const;
    // Works out every item's own motion at a time once, for work that asks for it again and
    // again while neither keys nor overrides change (a frame's pixels); OwnMotion at that time
    // then reads it. Released when the work ends; a copy of the scene holds nothing.
    void HoldMotion(double time);
    void ReleaseMotion() { held_ = {}; }
    // The position in the world after the parents' motion.
    Vec3 WorldPosition(const SceneItem &item, double time) const;
    // The direction in which the item's +Z axis points in the world.
    Vec3 WorldForward(const SceneItem &item, double time) const;
    // A point of the item's own frame (its mesh) in the world.
    Vec3 PointToWorld(const SceneItem &item, const Vec3 &local, double time) const;
    // A direction of the item's own frame in the world (scale undone, for normals).
    Vec3 NormalToWorld(const SceneItem &item, const Vec3 &local, double time) const;
    // A host item parameter: 1 position, 5 rotation (radians), 6 scale, 8 world position.
    Vec3 Parameter(ItemId id, std::int32_t code, double time) const;

private:
    // A point of the item's parent's frame, carried through every parent into the world.
    Vec3 ToWorld(const SceneItem &item, const Vec3 &local, double time) const;
    // A direction of the item's own frame, turned by it and every parent.
    Vec3 RotateToWorld(const SceneItem &item, const Vec3 &local, double time) const;

    // Items' own motion at one time, by kind and place (see HoldMotion); empty when not held.
    struct HeldMotion {
        bool held = false;
        double time = 0.0;
        std::array<std::vector<MotionKey>, 3> byKind;
        HeldMotion() = default;
        HeldMotion(const HeldMotion &) {}  // a copy holds nothing
        HeldMotion &operator=(const HeldMotion &) { return *this = HeldMotion(); }
        HeldMotion(HeldMotion &&) = default;
        HeldMotion &operator=(HeldMotion &&) = default;
    };
    MotionKey KeyedMotion(const SceneItem &item, double time) const;

    static inline const std::vector<SceneItem> none_;
    std::vector<SceneItem> objects_, lights_, cameras_;
    HeldMotion held_;
};

// Holds a scene's motion at a time for the life of a scope (see Scene::HoldMotion).
class HeldMotionScope {
public:
    HeldMotionScope(Scene &scene, double time) : scene_(scene) { scene_.HoldMotion(time); }
    ~HeldMotionScope() { scene_.ReleaseMotion(); }
    HeldMotionScope(const HeldMotionScope &) = delete;
    HeldMotionScope &operator=(const HeldMotionScope &) = delete;

private:
    Scene &scene_;
};

// Rotates v by heading, pitch and bank (degrees): bank about Z, then pitch about X, then
// heading about Y, in the host's left-handed frame (+Y up, +Z forward).
Vec3 RotateHpb(const Vec3 &v, const Vec3 &degrees);
