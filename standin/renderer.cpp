/*
 * Turns a scene into frames by tracing camera rays against triangle meshes held in Embree. The
 * constructor loads meshes, textures and shader instances and hooks two callbacks into the host,
 * through which shaders cast rays and ask for light. RenderFrame then sets the time, runs the
 * animation, tells the shaders, rebuilds the geometry and traces the pixels, in that order, since
 * later steps use what earlier ones set. Trace finds a surface, lets its shaders edit a sample,
 * lights the result and recurses through Secondary for reflections and transparency. The recursion
 * shares the depth counter, the stack of shadow starts and the last coverage in State, so one
 * State serves one ray at a time.
 */
#include "standin/renderer.h"

#include <embree3/rtcore.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "standin/files.h"
#include "standin/handler.h"
#include "standin/images.h"
#include "standin/mesh_sources.h"
#include "standin/motion.h"

namespace {
// In world units. It is the near limit of the rays, so that one leaving a surface doesn't hit that
// same surface at distance 0, and it is taken off the distance to a light, so that a shadow ray
// stops just short of it.
constexpr float RayEpsilon = 1e-4f;


// One shader of a surface's stack: its handler and its instance.
using ShaderStage = RenderServer;

// A mesh surface ready for shading. The base already has the object's settings applied; the
// shaders run in the order of the vector, each seeing what the one before left in the sample.
struct RenderSurface {
    SurfaceBase base;
    std::vector<ShaderStage> shaders;
    std::vector<Texture> textures;  // images loaded
};

// One geometry an object can show: its own, or a replacement file's.
struct ObjectShape {
    // Stays in object space. BuildScene derives the world-space copies from it for the frame's
    // time.
    Mesh mesh;
    std::vector<RenderSurface> surfaces;  // by mesh surface index
};

struct RenderObject {
    // Borrowed from the host's scene, not owned: the item must stay in place for as long as the
    // renderer lives.
    const SceneItem *item;
    std::vector<ObjectShape> shapes;            // 0: the object's own
    // Also holds files that could not be read, mapped to 0, so that they are neither tried again
    // nor warned about in later frames.
    std::map<std::string, std::size_t> byFile;  // replacement shapes by file name
    std::size_t current = 0;                    // the shape of the current frame
    // Three in a row for each triangle: corner k of triangle t is at t * 3 + k, not at the index
    // of its point.
    std::vector<Vec3f> worldNormals;            // its corner normals in the current frame
    std::vector<Vec3> worldPoints;              // its points in the current frame

    // Valid until the next shape is added, as the vector may then move its elements.
    const ObjectShape &shape() const { return shapes[current]; }
};

// The nearest surface on a ray. A negative distance means a miss, and the other fields then say
// nothing. The object is an index into State::objects. u and v weight the triangle's second and
// third corners and 1 - u - v the first: u = 0.2 and v = 0.3 give the corners 0.5, 0.2 and 0.3.
struct Hit {
    double distance = -1.0;
    unsigned object = 0, triangle = 0;
    float u = 0, v = 0;
};

// Lays a scene's settings over the values that came with the mesh. What is tested is whether a
// setting is present, not its value, so a luminosity of 0 given in the scene still replaces the
// mesh's.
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

// Reports the error code pending on the device. Reading the code also resets it in Embree, so it
// is read once, here.
[[noreturn]] void EmbreeFailure(RTCDevice device) {
    throw HostError("Embree failed with error " + std::to_string(rtcGetDeviceError(device)));
}
}  // namespace

// Everything the renderer keeps between calls, and the tracing itself. Methods pass results to
// each other through some of these fields, so the order of their calls matters.
struct Renderer::State {
    const LoadedModule &module;
    HostContext &host;
    RenderOptions options;
    RenderStats stats;

    RTCDevice device = nullptr;
    // Null until the first BuildScene, which IntersectOnly uses to tell whether geometry exists
    // yet.
    RTCScene scene = nullptr;      // everything: what the camera sees
    RTCScene raysScene = nullptr;  // without objects unseen by rays: shadows, reflections, shaders
    std::vector<RenderObject> objects;
    // Held through pointers so that a handler keeps its address: the stages store plain pointers
    // to them.
    std::map<std::string, std::unique_ptr<Handler>> handlers;  // shader handlers by server
    // Surfaces hold copies of these stages. This list is the one that NewTime and the cleanup
    // walk, so an instance meets each of them once.
    std::vector<ShaderStage> stages;                           // every instance, for cleanup
    std::map<std::string, std::shared_ptr<const Frame>> textureImages;  // by file name
    // Null when no item has motion handlers or a replacement; Animate then leaves the objects with
    // their own shapes.
    std::unique_ptr<SceneAnimation> animation;                 // motion and replacement handlers
    // How deeply the current ray is nested: 0 for a camera ray, one more inside Secondary and one
    // more while shaders run. Whoever raises it lowers it again afterwards. It picks the scene a
    // ray sees and ends the recursion at maxDepth.
    int depth = 0;
    // The pixel being rendered, copied into the samples taken for it, those of nested rays
    // included.
    std::int32_t pixelX = 0, pixelY = 0;
    // The coverage of the pixel by the last ray traced (0 ... 1), and whether a camera ray met a
    // surface that lets something through in this frame.
    double traceAlpha = 0.0;
    bool translucent = false;
    // The shading points being lit, innermost last, and where their shadow rays start.
    std::vector<std::pair<Vec3, Vec3>> shadowStarts;
    // The time at which items are placed in the world. RenderFrame sets it before anything is
    // transformed; until then it is 0, which is what IntersectOnly builds with when no frame has
    // been rendered.
    double time = 0.0;

    State(const LoadedModule &m, HostContext &h, RenderOptions o) : module(m), host(h), options(o) {}

    // The instances go first, while the handlers they call still exist: members are destroyed only
    // after this body. The host outlives the renderer, and its two callbacks point back into it,
    // so they are emptied here, as are the motion overrides left by the last frame.
    ~State() {
        for (const ShaderStage &stage : stages) {
            stage.handler->Cleanup(stage.instance);
            stage.handler->Destroy(stage.instance);
        }
        if (scene) rtcReleaseScene(scene);
        if (raysScene) rtcReleaseScene(raysScene);
        if (device) rtcReleaseDevice(device);
        host.scene.motionOverrides.clear();
        host.rayTrace = nullptr;
        host.illuminate = nullptr;
    }

    // Builds the error for the caller to throw. The surfaces the mesh does have are listed in
    // quotes, as in "Body", "Wheel", and the scene's path is put in front when there is one.
    SceneError MissingSurface(const SceneItem &item, const Mesh &mesh, const std::string &name) {
        std::string surfaces;
        for (const SurfaceBase &base : mesh.surfaces) {
            surfaces += (surfaces.empty() ? "\"" : ", \"") + base.name + "\"";
        }
        const std::string file = host.scene.path.empty() ? "" : host.scene.path + ": ";
        return SceneError(file + "object \"" + item.name + "\" has no surface \"" + name +
                          "\" (its surfaces: " + surfaces + ")");
    }

    // The handler for a shader's server name, made at its first use and shared by later uses. A
    // name the module doesn't offer is a HostError. The reference stays valid while State lives.
    const Handler &ShaderHandlerOf(const std::string &server) {
        auto found = handlers.find(server);
        if (found != handlers.end()) return *found->second;
        const ServerRow *row = module.Find("ShaderHandler", server);
        if (!row) throw HostError("the scene names an unknown shader \"" + server + "\"");
        auto handler = std::make_unique<Handler>(module, *row);
        return *handlers.emplace(server, std::move(handler)).first->second;
    }

    // Creates an instance, loads its records and then initialises it. What is returned is a copy,
    // so it stays good when the vector grows; both copies refer to the same instance, which ~State
    // cleans up.
    ShaderStage MakeStage(const ServerUse &use) {
        const Handler &handler = ShaderHandlerOf(use.server);
        Instance instance = handler.CreateRequired("shader \"" + use.server + "\"");
        handler.Load(instance, use.records);
        handler.Init(instance);
        stages.push_back({&handler, instance});
        return stages.back();
    }

    // A texture with its image read, once for every surface that uses the file.
    Texture LoadedTexture(Texture texture) {
        // A texture without an image file needs nothing read and passes through as it is.
        if (texture.imageFile.empty()) return texture;
        // The lookup adds an empty pointer for a new file name, and being empty is what marks the
        // image as not read yet. Surfaces then share the one image.
        auto &image = textureImages[texture.imageFile];
        if (!image) {
            try {
                image = std::make_shared<const Frame>(ReadImage(texture.imageFile));
            } catch (const ImageError &e) {
                // Turned into a SceneError, so that a bad texture image isn't taken for an
                // unreadable mesh: ReplacementShape catches only MeshError, and this one ends the
                // rendering.
                throw SceneError(std::string("texture image: ") + e.what());
            }
        }
        texture.image = image;
        return texture;
    }

    // A shape from a mesh, with the object's surface settings and shader stacks.
    ObjectShape MakeShape(const SceneItem &item, Mesh mesh, bool strict) {
        // Settings find their surfaces by name, so one entry changes all the surfaces of that
        // name. When strict, a name that matches none is an error; replacement files and objects
        // without geometry are let off, as they needn't have the surfaces the scene names.
        for (const SurfaceSettings &settings : item.surfaces) {
            bool found = false;
            for (SurfaceBase &base : mesh.surfaces) {
                if (base.name == settings.name) {
                    ApplySettings(base, settings);
                    found = true;
                }
            }
            if (!found && strict) throw MissingSurface(item, mesh, settings.name);
        }
        // After the settings, because smoothing is among the values they can change.
        mesh.ComputeNormals();
        ObjectShape shape{std::move(mesh), {}};
        // Goes through the surfaces in the mesh's order, so that a triangle's surface number
        // indexes the result directly. Each surface gets shader instances of its own, even when
        // two surfaces share a name and so the same settings.
        for (const SurfaceBase &base : shape.mesh.surfaces) {
            RenderSurface surface{base, {}, {}};
            for (const SurfaceSettings &settings : item.surfaces) {
                if (settings.name != base.name) continue;
                for (const ServerUse &use : settings.shaders) surface.shaders.push_back(MakeStage(use));
                for (const Texture &texture : settings.textures) {
                    surface.textures.push_back(LoadedTexture(texture));
                }
            }
            shape.surfaces.push_back(std::move(surface));
        }
        return shape;
    }

    // Adds an object with its own shape at index 0. The geometry comes from the mesh file if there
    // is one, otherwise from the primitive, otherwise it is empty.
    void LoadObject(const SceneItem &item) {
        RenderObject object{&item, {}, {}, 0, {}, {}};
        Mesh mesh;
        if (!item.meshFile.empty()) {
            mesh = LoadMeshFile(item.meshFile);
        } else if (!item.primitive.empty()) {
            mesh = MakePrimitive(item.primitive, item.primitiveSize);
        }
        // An object without geometry (a null) still takes part: a replacement may give it one.
        const bool hasGeometry = !mesh.triangles.empty();
        // The flag for geometry is worked out beforehand because the mesh is moved away here. It
        // serves as strict: surface settings on an object without geometry may be meant for its
        // replacement.
        object.shapes.push_back(MakeShape(item, std::move(mesh), hasGeometry));
        objects.push_back(std::move(object));
    }

    // The shape of a replacement file, loaded once; the object's own when it cannot be read.
    std::size_t ReplacementShape(RenderObject &object, const std::string &file) {
        const auto found = object.byFile.find(file);
        if (found != object.byFile.end()) return found->second;
        std::size_t index = 0;
        try {
            const std::string path = ToolFileName(file, FolderOf(host.scene.path));
            object.shapes.push_back(MakeShape(*object.item, LoadMeshFile(path), false));
            index = object.shapes.size() - 1;
        } catch (const MeshError &e) {
            // An unreadable mesh costs a warning rather than the frame. The index is still 0 here,
            // so the object shows its own shape.
            std::fprintf(stderr, "warning: %s\n", e.what());
        }
        // Remembered after a failure too, which keeps the warning to one for each object and file.
        object.byFile.emplace(file, index);
        return index;
    }

    // Motion handlers and replacement handlers for the frame, as the host runs them.
    void Animate(std::int32_t frame) {
        // Motion and replacements hold for one frame only. Both are reset before the handlers run,
        // so an item that gets none this frame doesn't keep those of the frame before.
        host.scene.motionOverrides.clear();
        for (RenderObject &object : objects) object.current = 0;
        if (!animation) return;
        for (const ItemFrame &item : animation->Evaluate(frame)) {
            if (!item.replacement) continue;
            for (RenderObject &object : objects) {
                // May load a shape and create its shader instances in the middle of an animation.
                // RenderFrame therefore calls Animate before NewTime, so that the new instances
                // hear of their first frame too.
                if (object.item->id == item.item) object.current = ReplacementShape(object, *item.replacement);
            }
        }
    }

    // The scene's geometry at a time, in world space.
    void BuildScene() {
        // Both scenes are made anew each time, since any object may have moved or changed its
        // shape. The old ones are released first.
        for (RTCScene *each : {&scene, &raysScene}) {
            if (*each) rtcReleaseScene(*each);
            *each = rtcNewScene(device);
            rtcSetSceneFlags(*each, RTC_SCENE_FLAG_ROBUST);  // no cracks along shared edges
        }
        // The index doubles as Embree's geometry ID, which is how a hit leads back to its object.
        // Objects left out of raysScene leave a gap in its IDs rather than shifting the others.
        for (unsigned id = 0; id < objects.size(); ++id) {
            RenderObject &object = objects[id];
            const Mesh &mesh = object.shape().mesh;
            RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
            // Room for at least one element, even for an empty mesh, so that the placeholder
            // triangle written further down has somewhere to go.
            auto *vertices = static_cast<float *>(rtcSetNewGeometryBuffer(
                geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float),
                std::max<std::size_t>(mesh.points.size(), 1)));
            auto *indices = static_cast<unsigned *>(rtcSetNewGeometryBuffer(
                geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned),
                std::max<std::size_t>(mesh.triangles.size(), 1)));
            if (!vertices || !indices) EmbreeFailure(device);
            object.worldPoints.resize(mesh.points.size());
            for (std::size_t i = 0; i < mesh.points.size(); ++i) {
                const Vec3f &p = mesh.points[i];
                const Vec3 w = host.scene.PointToWorld(*object.item, {p[0], p[1], p[2]}, time);
                object.worldPoints[i] = w;
                for (int c = 0; c < 3; ++c) vertices[i * 3 + c] = static_cast<float>(w[c]);
            }
            for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
                for (int c = 0; c < 3; ++c) indices[t * 3 + c] = mesh.triangles[t].v[c];
            }
            // An empty mesh still takes up its ID, with one triangle whose corners all lie at the
            // origin. It has no area, so there is nothing for a ray to hit.
            if (mesh.triangles.empty()) {
                vertices[0] = vertices[1] = vertices[2] = 0;
                indices[0] = indices[1] = indices[2] = 0;
            }
            // Worked out once for the frame, and parallel to the mesh's corner normals, which
            // ShadowStart and SampleAt index by triangle.
            object.worldNormals.resize(mesh.cornerNormals.size());
            for (std::size_t i = 0; i < mesh.cornerNormals.size(); ++i) {
                const Vec3f &n = mesh.cornerNormals[i];
                const Vec3 w = host.scene.NormalToWorld(*object.item, {n[0], n[1], n[2]}, time);
                object.worldNormals[i] = {static_cast<float>(w[0]), static_cast<float>(w[1]),
                                          static_cast<float>(w[2])};
            }
            rtcCommitGeometry(geometry);
            rtcAttachGeometryByID(scene, geometry, id);
            if (!object.item->unseenByRays) rtcAttachGeometryByID(raysScene, geometry, id);
            // The scenes hold references of their own once the geometry is attached. This drops
            // the one from its creation, so that it goes away with the scenes.
            rtcReleaseGeometry(geometry);
        }
        // Embree builds its search structures on commit; rays may be cast into the scenes only
        // after this.
        rtcCommitScene(scene);
        rtcCommitScene(raysScene);
    }

    // Finds the nearest hit between RayEpsilon and far. Embree measures along the direction's own
    // length, so hit.distance is a true distance only for a unit direction, as CameraRay and
    // Secondary provide. The log gets these rays but not the shadow rays of Occluded.
    Hit Intersect(RTCScene target, const Vec3 &origin, const Vec3 &direction, double far) {
        if (options.rayLog) {
            options.rayLog->push_back({static_cast<float>(origin[0]), static_cast<float>(origin[1]),
                                       static_cast<float>(origin[2]), static_cast<float>(direction[0]),
                                       static_cast<float>(direction[1]), static_cast<float>(direction[2])});
        }
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRayHit rh{};
        rh.ray.org_x = static_cast<float>(origin[0]);
        rh.ray.org_y = static_cast<float>(origin[1]);
        rh.ray.org_z = static_cast<float>(origin[2]);
        rh.ray.dir_x = static_cast<float>(direction[0]);
        rh.ray.dir_y = static_cast<float>(direction[1]);
        rh.ray.dir_z = static_cast<float>(direction[2]);
        rh.ray.tnear = RayEpsilon;
        rh.ray.tfar = static_cast<float>(far);
        rh.ray.mask = 0xFFFFFFFFu;
        // Stays like this unless Embree finds something, which is how a miss is told from a hit on
        // object 0.
        rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(target, &context, &rh);
        Hit hit;
        if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) return hit;
        hit.distance = rh.ray.tfar;
        hit.object = rh.hit.geomID;
        hit.triangle = rh.hit.primID;
        hit.u = rh.hit.u;
        hit.v = rh.hit.v;
        return hit;
    }

    // Whether anything lies on the way to a light. Any blocker will do, so this uses Embree's
    // occlusion query, which needn't look for the nearest one. Objects unseen by rays cast no
    // shadow, as raysScene lacks them.
    bool Occluded(const Vec3 &origin, const Vec3 &direction, double far) {
        ++stats.shadowRays;
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRay ray{};
        ray.org_x = static_cast<float>(origin[0]);
        ray.org_y = static_cast<float>(origin[1]);
        ray.org_z = static_cast<float>(origin[2]);
        ray.dir_x = static_cast<float>(direction[0]);
        ray.dir_y = static_cast<float>(direction[1]);
        ray.dir_z = static_cast<float>(direction[2]);
        ray.tnear = RayEpsilon;
        ray.tfar = static_cast<float>(far);
        ray.mask = 0xFFFFFFFFu;
        rtcOccluded1(raysScene, &context, &ray);
        return ray.tfar < 0;  // Embree marks a blocked ray with -inf
    }

    // The light arriving at a point, after ray-traced shadows.
    bool Illuminate(ItemId light, const double position[3], double direction[3], double color[3]) {
        // Direction is the way the light travels, from the light to the point, so it is turned
        // round below to aim the shadow ray. On false the caller is to skip the light.
        if (!SceneIlluminate(host.scene, light, time, position, direction, color)) return false;
        const SceneItem *item = host.scene.Find(light);
        if (!item || !item->shadows) return true;
        const Vec3 point{position[0], position[1], position[2]};
        const Vec3 toLight{-direction[0], -direction[1], -direction[2]};
        Vec3 start = point;
        // Searched from the innermost point out, because a shader's ray may be lighting a second
        // surface while the first is still being shaded. The match is exact: SampleAt stores the
        // same doubles in the sample and on this stack. A shader asking about some other position
        // gets its shadow ray from that position itself.
        for (auto at = shadowStarts.rbegin(); at != shadowStarts.rend(); ++at) {
            if (at->first == point) {
                start = at->second;
                break;
            }
        }
        double far = std::numeric_limits<float>::max();
        // Only a blocker nearer than the light counts. A light 5 units away gives a limit of
        // 4.9999, while a distant light has no position and keeps the unlimited range.
        if (item->lightType != LightType::Distant) {
            far = std::sqrt(Dot(Sub(host.scene.WorldPosition(*item, time), point),
                                Sub(host.scene.WorldPosition(*item, time), point))) - RayEpsilon;
        }
        if (Occluded(start, toLight, far)) {
            for (int i = 0; i < 3; ++i) color[i] = 0.0;
            return false;
        }
        return true;
    }

    // Where shadow rays from a shading point start: the point moved out onto the smooth surface
    // that the corner normals describe (the shading-point offset of Hanika, "Hacking the Shadow
    // Terminator", Ray Tracing Gems II). Without it, where the interpolated normal faces the
    // light but the flat facet does not, the facet's neighbours shadow it: a jagged terminator.
    // Flat facets, whose corner normals are the facet's, are not moved.
    Vec3 ShadowStart(const Hit &hit, const Vec3 &position, double side) const {
        const RenderObject &object = objects[hit.object];
        const MeshTriangle &tri = object.shape().mesh.triangles[hit.triangle];
        const Vec3f *n = &object.worldNormals[hit.triangle * 3];
        const double weight[3] = {1.0 - hit.u - hit.v, hit.u, hit.v};
        Vec3 moved = position;
        for (int k = 0; k < 3; ++k) {
            // The side turns the corner normals the way SampleAt turned the shading normal, so
            // that a surface seen from behind moves its point towards the viewer's side.
            const Vec3 normal = Mul(Unit({n[k][0], n[k][1], n[k][2]}), side);
            const Vec3 &corner = object.worldPoints[tri.v[k]];
            // Below the corner's tangent plane: lift by the weighted distance.
            const double below = std::min(0.0, Dot(Sub(position, corner), normal));
            // Below is zero or negative, so subtracting moves the point outwards. A point 0.01
            // under the tangent plane of a corner with weight 0.5 moves 0.005 along that corner's
            // normal; a corner whose plane it lies on or above adds nothing.
            moved = Sub(moved, Mul(normal, weight[k] * below));
        }
        return moved;
    }

    // The surface's textures laid over the sample's channels at the hit's point in object space.
    void ApplySurfaceTextures(const RenderSurface &surface, const Hit &hit, ShadingSample &s) {
        const Mesh &mesh = objects[hit.object].shape().mesh;
        const MeshTriangle &tri = mesh.triangles[hit.triangle];
        const double weight[3] = {1.0 - hit.u - hit.v, hit.u, hit.v};
        Vec3 point{0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            // Uses the mesh's own points rather than worldPoints, so that a texture stays fixed to
            // the object as it moves.
            for (int i = 0; i < 3; ++i) point[i] += weight[k] * mesh.points[tri.v[k]][i];
        }
        TexturedChannels channels{{s.color[0], s.color[1], s.color[2]},
                                  s.luminosity, s.diffuse, s.specular, s.mirror, s.transparency};
        ApplyTextures(surface.textures, point, channels);
        for (int i = 0; i < 3; ++i) s.color[i] = channels.color[i];
        s.luminosity = channels.luminosity;
        s.diffuse = channels.diffuse;
        s.specular = channels.specular;
        s.mirror = channels.mirror;
        s.transparency = channels.transparency;
    }

    // Builds what the shaders get to see and edit. It also pushes an entry on shadowStarts, which
    // Trace must pop once the lighting is done.
    ShadingSample SampleAt(const Hit &hit, const Vec3 &origin, const Vec3 &direction) {
        const RenderObject &object = objects[hit.object];
        const MeshTriangle &tri = object.shape().mesh.triangles[hit.triangle];
        const RenderSurface &surface = object.shape().surfaces[tri.surface];
        const Vec3f *n = &object.worldNormals[hit.triangle * 3];
        const double w = 1.0 - hit.u - hit.v;
        Vec3 normal = Unit({w * n[0][0] + hit.u * n[1][0] + hit.v * n[2][0],
                            w * n[0][1] + hit.u * n[1][1] + hit.v * n[2][1],
                            w * n[0][2] + hit.u * n[1][2] + hit.v * n[2][2]});
        // Negative when the ray meets the back of the surface. Shading and shadows then both work
        // with the flipped normal, which lights surfaces from either side.
        const double side = Dot(normal, direction) > 0 ? -1.0 : 1.0;
        normal = Mul(normal, side);  // face the ray
        const Vec3 position = Add(origin, Mul(direction, hit.distance));
        shadowStarts.emplace_back(position, ShadowStart(hit, position, side));

        ShadingSample s{};
        s.pixelX = pixelX;
        s.pixelY = pixelY;
        for (int i = 0; i < 3; ++i) {
            s.worldPosition[i] = position[i];
            s.raySource[i] = origin[i];
            s.normal[i] = normal[i];
            s.color[i] = surface.base.color[i];
        }
        s.cosine = std::max(0.0, -Dot(direction, normal));
        s.object = object.item->id;
        s.luminosity = surface.base.luminosity;
        s.diffuse = surface.base.diffuse;
        s.specular = surface.base.specular;
        s.mirror = surface.base.mirror;
        s.transparency = surface.base.transparency;
        // The inverse of glossiness, which Light inverts again for its exponent: a glossiness of
        // 16 gives a roughness of 0.0625 and an exponent of 16. A glossiness of 0 gives 1 in both
        // places, which avoids the division.
        s.roughness = surface.base.glossiness > 0 ? 1.0 / surface.base.glossiness : 1.0;
        s.illuminate = HostIlluminate;
        s.rayTrace = HostRayTrace;
        // Comes last, over the base values, and before the shaders, which thus start from the
        // textured channels.
        if (!surface.textures.empty()) ApplySurfaceTextures(surface, hit, s);
        return s;
    }

    // The host's own lighting from what the shaders left in the sample.
    Vec3 Light(const ShadingSample &s, const Vec3 &direction) {
        const Vec3 normal{s.normal[0], s.normal[1], s.normal[2]};
        const Vec3 color{s.color[0], s.color[1], s.color[2]};
        Vec3 result = Mul(color, s.luminosity);
        const Vec3 toViewer = Mul(direction, -1.0);
        for (const SceneItem &light : host.scene.Items(ItemKindLight)) {
            double travel[3], lc[3];
            // Lights that don't reach the point or are shadowed add nothing. The outputs are used
            // only after a true result.
            if (!Illuminate(light.id, s.worldPosition, travel, lc)) continue;
            const Vec3 toLight{-travel[0], -travel[1], -travel[2]};
            const double diffuse = std::max(0.0, Dot(normal, toLight));
            if (!(light.flags & LightFlagNoDiffuse)) {
                for (int i = 0; i < 3; ++i) result[i] += color[i] * s.diffuse * diffuse * lc[i];
            }
            // A highlight needs the light in front of the surface; without the test on diffuse,
            // one could show on a side turned away from it. Its strength comes from the angle
            // between the normal and the half-way direction of light and viewer, and it takes the
            // light's colour, not the surface's.
            if (s.specular > 0 && !(light.flags & LightFlagNoSpecular) && diffuse > 0) {
                const double ch = std::max(0.0, Dot(normal, Unit(Add(toLight, toViewer))));
                const double exponent = s.roughness > 0 ? 1.0 / s.roughness : 1.0;
                const double highlight = s.specular * std::pow(ch, exponent);
                for (int i = 0; i < 3; ++i) result[i] += highlight * lc[i];
            }
        }
        const Vec3 &ambient = host.scene.settings.ambient;
        // Ambient light has no direction and so no shadow. It is added once, after the lights, and
        // scaled by the diffuse channel.
        for (int i = 0; i < 3; ++i) result[i] += ambient[i] * color[i] * s.diffuse;
        return result;
    }

    // Follows a ray: the colour it sees and the distance to the hit, -1 for none.
    double Trace(const Vec3 &origin, const Vec3 &direction, Vec3 &color) {
        // The camera sees everything; every further ray skips objects unseen by rays.
        const Hit hit = Intersect(depth == 0 ? scene : raysScene, origin, direction,
                                  std::numeric_limits<float>::max());
        if (hit.distance < 0) {
            color = host.scene.settings.background;
            traceAlpha = 0.0;  // nothing covers the pixel
            return -1.0;
        }
        // Leaves its shadow start on the stack for the shaders and for Light.
        ShadingSample s = SampleAt(hit, origin, direction);
        const RenderObject &object = objects[hit.object];
        const RenderSurface &surface =
            object.shape().surfaces[object.shape().mesh.triangles[hit.triangle].surface];
        // At maxDepth a surface is still lit, but from its base and textures alone: its shaders
        // don't run, and it casts no reflection or transparency rays. This bounds the recursion
        // between two facing mirrors.
        const bool deeper = depth < options.maxDepth;
        if (deeper) {
            // Shaders run one level deeper, so a ray of theirs is traced two levels below this
            // one. With maxDepth 4, shaders at depth 3 still run, but their rays find the depth at
            // 4 and get the background.
            ++depth;
            for (const ShaderStage &stage : surface.shaders) stage.handler->Evaluate(stage.instance, s);
            --depth;
        }
        color = Light(s, direction);
        // Before the rays below, which light points of their own and have no use for this one.
        shadowStarts.pop_back();
        if (deeper && s.mirror > 0) {
            const Vec3 normal{s.normal[0], s.normal[1], s.normal[2]};
            // Mirrors the ray about the normal. A direction (0.6, -0.8, 0) on a normal (0, 1, 0)
            // has a dot product of -0.8 and becomes (0.6, 0.8, 0).
            const Vec3 reflected = Sub(direction, Mul(normal, 2.0 * Dot(direction, normal)));
            Vec3 seen;
            Secondary({s.worldPosition[0], s.worldPosition[1], s.worldPosition[2]}, reflected, seen);
            for (int i = 0; i < 3; ++i) color[i] = color[i] * (1.0 - s.mirror) + seen[i] * s.mirror;
        }
        // Coverage: the surface's opacity over whatever covers the pixel behind it.
        double alpha = 1.0;
        // Noted for camera rays only: glass seen in a mirror doesn't turn the frame's alpha into
        // coverage.
        if (depth == 0 && s.transparency > 0) translucent = true;
        if (deeper && s.transparency > 0) {
            Vec3 behind;
            // Goes straight on, without refraction. It must be the last ray traced before
            // traceAlpha is read below, as each Trace overwrites it.
            Secondary({s.worldPosition[0], s.worldPosition[1], s.worldPosition[2]}, direction, behind);
            const double t = std::min(1.0, s.transparency);
            for (int i = 0; i < 3; ++i) color[i] = color[i] * (1.0 - t) + behind[i] * t;
            // A surface with transparency 0.3 covers 0.7 by itself. With nothing behind it the
            // result stays 0.7; with an opaque surface behind it, 0.7 + 0.3 * 1 makes 1.
            alpha = (1.0 - t) + t * traceAlpha;
        }
        // Set only now, because the rays of the shaders and of the reflection have left their own
        // coverage in it.
        traceAlpha = alpha;
        return hit.distance;
    }

    // Traces a ray that starts at a surface, one level deeper, and counts it. The direction may
    // have any length, as it is made a unit vector here, which Trace relies on for its distances.
    double Secondary(const Vec3 &origin, const Vec3 &direction, Vec3 &color) {
        ++stats.secondaryRays;
        ++depth;
        const double distance = Trace(origin, Unit(direction), color);
        --depth;
        return distance;
    }

    // The shaders' ray-trace function.
    double ShaderRay(const double start[3], const double direction[3], double color[3]) {
        Vec3 seen{0, 0, 0};
        double distance = -1.0;
        // At the limit the shader gets the background colour and a distance of -1, the same answer
        // as for a ray that hits nothing.
        if (depth < options.maxDepth) {
            distance = Secondary({start[0], start[1], start[2]}, {direction[0], direction[1], direction[2]}, seen);
        } else {
            seen = host.scene.settings.background;
        }
        for (int i = 0; i < 3; ++i) color[i] = seen[i];
        return distance;
    }

    // The camera's ray through a point of the image (pixel units from the top left).
    void CameraRay(double px, double py, Vec3 &origin, Vec3 &direction) {
        const auto &cameras = host.scene.Items(ItemKindCamera);
        const SceneSettings &s = host.scene.settings;
        const double half = s.height / 2.0;
        // Both axes are divided by half the height, so pixels come out square and the image spans
        // -1 to 1 vertically. At 640 x 480 the top right corner becomes (320 / 240, 240 / 240),
        // about (1.33, 1). y is turned round, as rows count downwards. The third value is the
        // distance to the image plane: the larger, the narrower the view.
        Vec3 local{(px - s.width / 2.0) / half, (s.height / 2.0 - py) / half, 3.2};
        // Without a camera the scene is seen from the world's origin along +z, with the default
        // zoom of 3.2.
        if (cameras.empty()) {
            origin = {0, 0, 0};
            direction = Unit(local);
            return;
        }
        // An ID that finds no item falls back to the scene's first camera rather than failing.
        const SceneItem *chosen = options.camera ? host.scene.Find(options.camera) : nullptr;
        const SceneItem &camera = chosen ? *chosen : cameras.front();
        local[2] = camera.zoom;
        origin = host.scene.WorldPosition(camera, time);
        // Takes a point one unit out along the ray into the world and subtracts the camera's
        // position, which leaves the direction as the camera is turned.
        const Vec3 tip = host.scene.PointToWorld(camera, Unit(local), time);
        direction = Unit(Sub(tip, origin));
    }
};

// If loading throws, State is already complete, so its destructor still cleans up the shader
// instances made so far and the device.
Renderer::Renderer(const LoadedModule &module, HostContext &host, RenderOptions options)
    : state_(std::make_unique<State>(module, host, options)) {
    State &s = *state_;
    // At least 1, as RenderFrame divides by it; at most 16, which is 256 camera rays for a pixel.
    s.options.antialias = std::clamp(s.options.antialias, 1, 16);
    s.device = rtcNewDevice("threads=1");
    if (!s.device) throw HostError("Embree could not start");
    // Needs neither the device nor a time: geometry reaches Embree only in BuildScene.
    for (const SceneItem &item : host.scene.Items(ItemKindObject)) s.LoadObject(item);
    bool animated = false;
    for (std::int32_t kind : {ItemKindObject, ItemKindLight, ItemKindCamera}) {
        for (const SceneItem &item : host.scene.Items(kind)) {
            animated = animated || !item.motionHandlers.empty() || item.replacement.has_value();
        }
    }
    // Lights and cameras count as well as objects, since a moving camera alone is enough to need
    // the handlers.
    if (animated) s.animation = std::make_unique<SceneAnimation>(module, host);
    // The callbacks hold this renderer's address, which is why it can't be copied and why ~State
    // takes them away again.
    host.rayTrace = [this](const double start[3], const double direction[3], double color[3]) {
        return state_->ShaderRay(start, direction, color);
    };
    host.illuminate = [this](ItemId light, const double position[3], double direction[3],
                             double color[3]) {
        return state_->Illuminate(light, position, direction, color);
    };
}

Renderer::~Renderer() = default;

const RenderStats &Renderer::stats() const { return state_->stats; }

std::size_t Renderer::IntersectOnly(const std::vector<CastRay> &rays) {
    State &s = *state_;
    // Builds the geometry only if no frame has done so; otherwise the last frame's is used as it
    // stands.
    if (!s.scene) s.BuildScene();
    std::size_t hits = 0;
    for (const CastRay &ray : rays) {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRayHit rh{};
        // The order in which Intersect writes the ray log: origin, then direction. A recorded log
        // can thus be cast again here.
        rh.ray.org_x = ray[0];
        rh.ray.org_y = ray[1];
        rh.ray.org_z = ray[2];
        rh.ray.dir_x = ray[3];
        rh.ray.dir_y = ray[4];
        rh.ray.dir_z = ray[5];
        rh.ray.tnear = RayEpsilon;
        rh.ray.tfar = std::numeric_limits<float>::max();
        rh.ray.mask = 0xFFFFFFFFu;
        rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(s.scene, &context, &rh);
        // Adds 1 for a hit and 0 for a miss. These rays don't enter the statistics.
        hits += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
    }
    return hits;
}

Frame Renderer::RenderFrame(std::int32_t frameNumber) {
    State &s = *state_;
    const SceneSettings &settings = s.host.scene.settings;
    s.time = frameNumber / settings.framesPerSecond;
    s.host.time = s.time;
    s.Animate(frameNumber);
    // After Animate, so that shaders of a replacement just loaded are told too, and before any ray
    // can run a shader.
    for (const ShaderStage &stage : s.stages) {
        stage.handler->NewTime(stage.instance, frameNumber, s.time);
    }
    s.BuildScene();

    Frame frame(settings.width, settings.height);
    const int n = s.options.antialias;
    // Reset for each frame and set by Trace; it decides at the end what the alpha channel means.
    s.translucent = false;
    for (std::int32_t y = 0; y < settings.height; ++y) {
        for (std::int32_t x = 0; x < settings.width; ++x) {
            s.pixelX = x;
            s.pixelY = y;
            Vec3 sum{0, 0, 0};
            double coverage = 0.0;
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i) {
                    Vec3 origin, direction, color;
                    // Rays go through the centres of an n x n grid of cells within the pixel: for
                    // n = 2 at 0.25 and 0.75, for n = 1 through the middle at 0.5.
                    s.CameraRay(x + (i + 0.5) / n, y + (j + 0.5) / n, origin, direction);
                    ++s.stats.cameraRays;
                    s.depth = 0;
                    s.Trace(origin, direction, color);
                    sum = Add(sum, color);
                    // Read right after Trace, while it still belongs to this camera ray.
                    coverage += s.traceAlpha;
                }
            }
            std::uint8_t *pixel = frame.At(x, y);
            for (int c = 0; c < 3; ++c) {
                const double v = std::clamp(sum[c] / (n * n), 0.0, 1.0);
                // Adding 0.5 rounds to the nearest byte, as the cast alone would cut off: 0.5
                // gives 128, and 1 gives 255.5, cut to 255.
                pixel[c] = static_cast<std::uint8_t>(v * 255.0 + 0.5);
            }
            pixel[3] = static_cast<std::uint8_t>(std::clamp(coverage / (n * n), 0.0, 1.0) * 255.0 + 0.5);
        }
        if (onRow) onRow(y + 1, settings.height);
    }
    // A frame of opaque surfaces is opaque throughout, background included; once a surface
    // lets something through, the alpha is the coverage, as a renderer's alpha channel is.
    if (!s.translucent) {
        // Pixels are four bytes with alpha last, so this starts at 3 and steps by 4. It has to
        // wait for the last row, since a later pixel may be the first to meet a transparent
        // surface.
        for (std::size_t i = 3; i < frame.pixels.size(); i += 4) frame.pixels[i] = 255;
    }
    return frame;
}
