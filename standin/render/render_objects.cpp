// The renderer's objects: meshes and surfaces loaded with their shader stacks, animated per frame
// and placed in the world.
#include "standin/render/render_objects.h"

#include <cstdio>

#include "standin/base/files.h"
#include "standin/io/image_input.h"

namespace {
// Each test asks whether the scene gave the setting, not whether it is nonzero: a luminosity given
// as 0 replaces the file's value, while one left out keeps it.
void ApplySettings(SurfaceBase &base, const SurfaceSettings &s) {
    if (s.color) base.color = *s.color;
    if (s.luminosity) base.luminosity = *s.luminosity;
    if (s.diffuse) base.diffuse = *s.diffuse;
    if (s.specular) base.specular = *s.specular;
    if (s.glossiness) base.glossiness = *s.glossiness;
    if (s.mirror) base.mirror = *s.mirror;
    if (s.transparency) base.transparency = *s.transparency;
    if (s.smoothing) base.smoothing = *s.smoothing;
}

// The object's mesh file's place in the scene file, for messages:
// "scene.json: objects[2].mesh.file: ".
std::string MeshFilePlace(const Scene &scene, const SceneItem &item) {
    const std::string file = scene.path.empty() ? "" : scene.path + ": ";
    return file + "objects[" + std::to_string(PlaceOfId(item.id)) + "].mesh.file: ";
}

// One handler on any object, light or camera is enough to need a SceneAnimation.
bool HasHandlers(const Scene &scene) {
    for (std::int32_t kind : {ItemKindObject, ItemKindLight, ItemKindCamera}) {
        for (const SceneItem &item : scene.Items(kind)) {
            if (!item.motionHandlers.empty() || item.replacement.has_value()) return true;
        }
    }
    return false;
}
}  // namespace

// Each stage points to a Handler owned by handlers_, so this must run while that map is alive, as
// it does from the destructor. Clearing the list makes a second call do nothing, so releasing
// early and then destroying the object is fine.
void RenderObjects::ReleaseShaders() {
    for (const RenderServer &stage : stages_) {
        stage.handler->Cleanup(stage.instance);
        stage.handler->Destroy(stage.instance);
    }
    stages_.clear();
}

// Shaders are created with the objects, before the motion and replacement handlers. When the scene
// has none of those, animation_ stays null and Animate only resets.
void RenderObjects::Load() {
    for (const SceneItem &item : host_.scene.Items(ItemKindObject)) LoadObject(item);
    if (HasHandlers(host_.scene)) animation_ = std::make_unique<SceneAnimation>(module_, host_);
}

// Returns the error for the caller to throw. The mesh's own surface names are listed to help find
// a misspelling, as in "Body", "Glass".
SceneError RenderObjects::MissingSurface(const SceneItem &item, const Mesh &mesh,
                                         const std::string &name) const {
    std::string surfaces;
    for (const SurfaceBase &base : mesh.surfaces) {
        surfaces += (surfaces.empty() ? "\"" : ", \"") + base.name + "\"";
    }
    const std::string file = host_.scene.path.empty() ? "" : host_.scene.path + ": ";
    return SceneError(file + "object \"" + item.name + "\" has no surface \"" + name +
                      "\" (its surfaces: " + surfaces + ")");
}

// One Handler serves every use of a server name. Entries are not removed while this object lives,
// so the addresses that stages_ keeps stay valid.
const Handler &RenderObjects::ShaderHandlerOf(const std::string &server) {
    auto found = handlers_.find(server);
    if (found != handlers_.end()) return *found->second;
    const ServerRow *row = module_.Find(ClassName(HandlerClass::Shader), server);
    if (!row) throw HostError("the scene names an unknown shader \"" + server + "\"");
    auto handler = std::make_unique<Handler>(module_, *row);
    return *handlers_.emplace(server, std::move(handler)).first->second;
}

RenderServer RenderObjects::MakeStage(const ServerUse &use) {
    const Handler &handler = ShaderHandlerOf(use.server);
    Instance instance = handler.CreateRequired("shader \"" + use.server + "\"");
    handler.Load(instance, use.records);
    handler.Init(instance);
    // The surface's stack and stages_ hold the same instance, but it is released only through
    // stages_. Adding it after Init means that instances there have been loaded and initialised.
    stages_.push_back({&handler, instance});
    return stages_.back();
}

// A texture with its image read, once for every surface that uses the file.
Texture RenderObjects::LoadedTexture(Texture texture) {
    if (texture.imageFile.empty()) return texture;
    // The lookup adds an empty entry for a new file. If reading throws, the entry stays null and a
    // later use tries again.
    auto &image = textureImages_[texture.imageFile];
    if (!image) {
        try {
            image = std::make_shared<const Frame>(ReadImage(texture.imageFile));
        } catch (const ImageError &e) {
            throw SceneError(std::string("texture image: ") + e.what());
        }
    }
    texture.image = image;
    return texture;
}

// A shape from a mesh, with the object's surface settings and shader stacks.
ObjectShape RenderObjects::MakeShape(const SceneItem &item, Mesh mesh, bool strict) {
    // Settings are applied in scene order to every surface of that name, so when two entries name
    // the same surface, the later one's values win, while the shaders and textures of both are
    // stacked below.
    for (const SurfaceSettings &settings : item.surfaces) {
        bool found = false;
        for (SurfaceBase &base : mesh.surfaces) {
            if (base.name == settings.name) {
                ApplySettings(base, settings);
                found = true;
            }
        }
        // Without strict, names that the mesh lacks are passed over: a replacement file or an
        // empty mesh need not have the surfaces that the settings name.
        if (!found && strict) throw MissingSurface(item, mesh, settings.name);
    }
    // Settings may have changed smoothing, so normals worked out at loading may no longer fit.
    mesh.ComputeNormals();
    ObjectShape shape{std::move(mesh), {}};
    // Surfaces are added in the mesh's order because a triangle's surface number indexes this list
    // too. Values are copied from the mesh, so the settings must be applied before this loop.
    for (const SurfaceBase &base : shape.mesh.surfaces) {
        RenderSurface surface{base, {}, {}};
        for (const SurfaceSettings &settings : item.surfaces) {
            if (settings.name != base.name) continue;
            // Each surface gets instances of its own, even where two surfaces use the same shader.
            for (const ServerUse &use : settings.shaders) surface.shaders.push_back(MakeStage(use));
            for (const Texture &texture : settings.textures) {
                surface.textures.push_back(LoadedTexture(texture));
            }
        }
        shape.surfaces.push_back(std::move(surface));
    }
    return shape;
}

void RenderObjects::LoadObject(const SceneItem &item) {
    // The object keeps a pointer to the scene's item, so the scene's object list must not be moved
    // or resized while objects_ is in use.
    RenderObject object{&item, {}, {}, 0, {}, {}};
    Mesh mesh;
    if (!item.meshFile.empty()) {
        try {
            mesh = LoadMesh(item.meshFile);
        } catch (const MeshError &e) {
            throw MeshError(MeshFilePlace(host_.scene, item) + e.what());
        }
    } else if (!item.primitive.empty()) {
        mesh = MakePrimitive(item.primitive, item.primitiveSize);
    }
    // An object without geometry (a null) still takes part: a replacement may give it one.
    const bool hasGeometry = !mesh.triangles.empty();
    // The object's own shape goes in first, at index 0, which Animate and a failed replacement
    // fall back on. The geometry test comes before the move, which may leave mesh empty.
    object.shapes.push_back(MakeShape(item, std::move(mesh), hasGeometry));
    objects_.push_back(std::move(object));
}

// The shape of a replacement file, loaded once; the object's own when it cannot be read.
std::size_t RenderObjects::ReplacementShape(RenderObject &object, const std::string &file) {
    // The key is the name as the handler gave it, before it is resolved against the scene's
    // folder.
    const auto found = object.byFile.find(file);
    if (found != object.byFile.end()) return found->second;
    std::size_t index = 0;
    try {
        const std::string path = ToolFileName(file, FolderOf(host_.scene.path));
        // Adding a shape can move the others in memory, so references into shapes must not be held
        // across this call.
        object.shapes.push_back(MakeShape(*object.item, LoadMesh(path), false));
        index = object.shapes.size() - 1;
    } catch (const MeshError &e) {
        std::fprintf(stderr, "warning: %s\n", e.what());
    }
    // A failed file is recorded with index 0, so its warning is printed once and later frames show
    // the object's own shape without trying again. Only MeshError ends this way; a texture that
    // cannot be read still throws SceneError.
    object.byFile.emplace(file, index);
    return index;
}

// Overrides and shapes are reset before the handlers run, so that nothing chosen in an earlier
// frame lasts: an object replaced in frame 5 but not in frame 6 shows its own shape again.
void RenderObjects::Animate(std::int32_t frame) {
    host_.scene.motionOverrides.clear();
    for (RenderObject &object : objects_) object.current = 0;
    if (!animation_) return;
    for (const ItemFrame &item : animation_->Evaluate(frame)) {
        if (!item.replacement) continue;
        for (RenderObject &object : objects_) {
            if (object.item->id == item.item) {
                object.current = ReplacementShape(object, *item.replacement);
            }
        }
    }
}

// Animate can load a replacement file and so add shader instances; called before it, this would
// miss the new ones for that frame.
void RenderObjects::NewTime(std::int32_t frame, double time) const {
    for (const RenderServer &stage : stages_) stage.handler->NewTime(stage.instance, frame, time);
}

// Works on the shape that Animate chose, so it must follow it; otherwise the world arrays would
// belong to another mesh.
void RenderObjects::PlaceInWorld(double time) {
    const Scene &scene = host_.scene;
    for (RenderObject &object : objects_) {
        const Mesh &mesh = object.shape().mesh;
        // Shapes can differ in size, so the array is fitted to the current one each time.
        object.worldPoints.resize(mesh.points.size());
        for (std::size_t i = 0; i < mesh.points.size(); ++i) {
            const Vec3f &p = mesh.points[i];
            object.worldPoints[i] = scene.PointToWorld(*object.item, {p[0], p[1], p[2]}, time);
        }
        // Normals are stored by corner and not by point, so their count differs from that of
        // worldPoints.
        object.worldNormals.resize(mesh.cornerNormals.size());
        for (std::size_t i = 0; i < mesh.cornerNormals.size(); ++i) {
            const Vec3f &n = mesh.cornerNormals[i];
            const Vec3 w = scene.NormalToWorld(*object.item, {n[0], n[1], n[2]}, time);
            object.worldNormals[i] = {static_cast<float>(w[0]), static_cast<float>(w[1]),
                                      static_cast<float>(w[2])};
        }
    }
}
