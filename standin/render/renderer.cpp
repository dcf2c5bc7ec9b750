// The renderer proper: the camera's rays through every pixel, each traced to a surface,
// shaded through the module's shaders, lit by the host and blended with its reflections and
// what shows through it.
#include "standin/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "standin/base/vector_math.h"
#include "standin/render/embree_scene.h"
#include "standin/render/frame_camera.h"
#include "standin/render/frame_lights.h"
#include "standin/render/render_objects.h"

namespace {
constexpr float NoFar = std::numeric_limits<float>::max();

CastRay ToCastRay(const Vec3 &origin, const Vec3 &direction) {
    return {static_cast<float>(origin[0]),    static_cast<float>(origin[1]),
            static_cast<float>(origin[2]),    static_cast<float>(direction[0]),
            static_cast<float>(direction[1]), static_cast<float>(direction[2])};
}

Vec3 ToVec3(const double v[3]) { return {v[0], v[1], v[2]}; }

// What a ray found: the colour it sees, how much of the pixel a surface covers there (0 ... 1),
// the distance to that surface (-1 for none), and whether a camera ray met a surface that lets
// something through.
struct TraceResult {
    Vec3 color{0, 0, 0};
    double alpha = 0.0;
    double distance = -1.0;
    bool seesThrough = false;
};

// A ray's place among the rays of a pixel: the camera's, or one cast from a surface, and how
// deeply it is nested. Rays cast from a surface (reflections, what shows through) are one level
// deeper than the ray that reached it; the shaders run one level deeper too, so that their
// rays are two levels deeper.
struct RayContext {
    bool camera = true;
    int depth = 0;
    RayContext Nested() const { return {false, depth + 1}; }
};

// Sets a pointer for the length of a scope, and puts the one before back.
template <class T>
class ScopedPointer {
public:
    ScopedPointer(const T *&slot, const T *value) : slot_(slot), previous_(slot) { slot = value; }
    ~ScopedPointer() { slot_ = previous_; }
    ScopedPointer(const ScopedPointer &) = delete;
    ScopedPointer &operator=(const ScopedPointer &) = delete;

private:
    const T *&slot_;
    const T *previous_;
};

// A shading point being lit, with where its shadow rays start, and the one it is nested in:
// from the sample's shading to the end of its lighting.
struct LitPoint {
    Vec3 position, shadowStart;
    const LitPoint *outer;
};
}  // namespace

struct Renderer::State {
    HostContext &host;
    RenderOptions options;
    RenderStats stats;
    EmbreeScene embree;
    RenderObjects objects;

    double time = 0.0;
    std::int32_t pixelX = 0, pixelY = 0;
    // The module's callbacks carry no context: the shaders' rays answer for the sample whose
    // shaders run now, and their lights for the innermost point being lit.
    const RayContext *shading = nullptr;
    const LitPoint *lit = nullptr;
    // The lights placed for the frame's pixels (none outside them).
    FrameLights lights;

    State(const LoadedModule &module, HostContext &h, RenderOptions o)
        : host(h), options(o), objects(module, h, o.meshes) {}

    ~State() {
        objects.ReleaseShaders();
        host.scene.motionOverrides.clear();
        host.rayTrace = nullptr;
        host.illuminate = nullptr;
    }

    // The frame's geometry in the world, in Embree's BVHs.
    void BuildScene() {
        objects.PlaceInWorld(time);
        std::vector<WorldGeometry> geometry;
        for (const RenderObject &object : objects.objects()) {
            geometry.push_back(
                {&object.worldPoints, &object.shape().mesh.triangles, !object.item->unseenByRays});
        }
        embree.Build(geometry);
    }

    // The nearest surface on a ray: the camera sees everything, every further ray skips
    // objects unseen by rays.
    Hit Intersect(const RayContext &context, const Vec3 &origin, const Vec3 &direction) {
        const CastRay ray = ToCastRay(origin, direction);
        if (options.rayLog) options.rayLog->push_back(ray);
        return embree.Intersect(context.camera, ray, NoFar);
    }

    // Whether rays may nest below this one.
    bool CanNest(const RayContext &context) const { return context.depth < options.maxDepth; }

    // Where shadow rays from a shading point start: the point moved out onto the smooth surface
    // that the corner normals describe (the shading-point offset of Hanika, "Hacking the Shadow
    // Terminator", Ray Tracing Gems II). Without it, where the interpolated normal faces the
    // light but the flat facet does not, the facet's neighbours shadow it: a jagged terminator.
    // Flat facets, whose corner normals are the facet's, are not moved.
    Vec3 ShadowStart(const Hit &hit, const Vec3 &position, double side) const {
        const RenderObject &object = objects.objects()[hit.object];
        const MeshTriangle &tri = object.Triangle(hit.triangle);
        const Vec3f *n = &object.worldNormals[hit.triangle * 3];
        const double weight[3] = {1.0 - hit.u - hit.v, hit.u, hit.v};
        Vec3 moved = position;
        for (int k = 0; k < 3; ++k) {
            const Vec3 normal = Mul(Unit({n[k][0], n[k][1], n[k][2]}), side);
            const Vec3 &corner = object.worldPoints[tri.v[k]];
            // Below the corner's tangent plane: lift by the weighted distance.
            const double below = std::min(0.0, Dot(Sub(position, corner), normal));
            moved = Sub(moved, Mul(normal, weight[k] * below));
        }
        return moved;
    }

    // The surface's textures laid over the sample's channels at the hit's point in object space.
    void ApplySurfaceTextures(const RenderSurface &surface, const Hit &hit, ShadingSample &s) {
        const RenderObject &object = objects.objects()[hit.object];
        const Mesh &mesh = object.shape().mesh;
        const MeshTriangle &tri = object.Triangle(hit.triangle);
        const double weight[3] = {1.0 - hit.u - hit.v, hit.u, hit.v};
        Vec3 point{0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < 3; ++i) point[i] += weight[k] * mesh.points[tri.v[k]][i];
        }
        TexturedChannels channels{{s.color[0], s.color[1], s.color[2]},
                                  s.luminosity,
                                  s.diffuse,
                                  s.specular,
                                  s.mirror,
                                  s.transparency};
        ApplyTextures(surface.textures, point, channels);
        for (int i = 0; i < 3; ++i) s.color[i] = channels.color[i];
        s.luminosity = channels.luminosity;
        s.diffuse = channels.diffuse;
        s.specular = channels.specular;
        s.mirror = channels.mirror;
        s.transparency = channels.transparency;
    }

    // The shading sample at a hit: the point, the smoothed normal facing the ray and the
    // surface's base values with its textures; point, where its shadow rays start.
    ShadingSample SampleAt(const Hit &hit, const Vec3 &origin, const Vec3 &direction,
                           LitPoint &point) {
        const RenderObject &object = objects.objects()[hit.object];
        const RenderSurface &surface = object.SurfaceOf(hit.triangle);
        const Vec3f *n = &object.worldNormals[hit.triangle * 3];
        const double w = 1.0 - hit.u - hit.v;
        Vec3 normal = Unit({w * n[0][0] + hit.u * n[1][0] + hit.v * n[2][0],
                            w * n[0][1] + hit.u * n[1][1] + hit.v * n[2][1],
                            w * n[0][2] + hit.u * n[1][2] + hit.v * n[2][2]});
        const double side = Dot(normal, direction) > 0 ? -1.0 : 1.0;
        normal = Mul(normal, side);  // face the ray
        const Vec3 position = Add(origin, Mul(direction, hit.distance));
        point = {position, ShadowStart(hit, position, side), lit};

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
        s.roughness = surface.base.glossiness > 0 ? 1.0 / surface.base.glossiness : 1.0;
        s.illuminate = HostIlluminate;
        s.rayTrace = HostRayTrace;
        if (!surface.textures.empty()) ApplySurfaceTextures(surface, hit, s);
        return s;
    }

    // Follows a ray to the surface it meets, shades and lights it, and blends in its reflection
    // and what shows through it.
    TraceResult Trace(const RayContext &context, const Vec3 &origin, const Vec3 &direction) {
        // Find the surface.
        const Hit hit = Intersect(context, origin, direction);
        if (hit.distance < 0) return {host.scene.settings.background, 0.0, -1.0};

        // Shade the sample through the surface's shaders, in order, one level deeper; then
        // light it as the host does, from what the shaders left.
        LitPoint point;
        ShadingSample s = SampleAt(hit, origin, direction, point);
        const bool nests = CanNest(context);
        TraceResult result{{0, 0, 0}, 1.0, hit.distance};
        {
            const ScopedPointer<LitPoint> lighting(lit, &point);
            if (nests) {
                const RayContext shaders = context.Nested();
                const ScopedPointer<RayContext> shaderRays(shading, &shaders);
                for (const RenderServer &stage :
                     objects.objects()[hit.object].SurfaceOf(hit.triangle).shaders) {
                    stage.handler->Evaluate(stage.instance, s);
                }
            }
            result.color = Light(s, direction);
        }

        // Blend in the reflection.
        if (nests && s.mirror > 0) {
            const Vec3 normal = ToVec3(s.normal);
            const Vec3 reflected = Sub(direction, Mul(normal, 2.0 * Dot(direction, normal)));
            const Vec3 seen = Secondary(context, ToVec3(s.worldPosition), reflected).color;
            for (int i = 0; i < 3; ++i) {
                result.color[i] = result.color[i] * (1.0 - s.mirror) + seen[i] * s.mirror;
            }
        }

        // Coverage: the surface's opacity over whatever covers the pixel behind it.
        result.seesThrough = context.camera && s.transparency > 0;
        if (nests && s.transparency > 0) {
            const TraceResult behind = Secondary(context, ToVec3(s.worldPosition), direction);
            const double t = std::min(1.0, s.transparency);
            for (int i = 0; i < 3; ++i) {
                result.color[i] = result.color[i] * (1.0 - t) + behind.color[i] * t;
            }
            result.alpha = (1.0 - t) + t * behind.alpha;
        }
        return result;
    }

    // A ray from a surface reached by a ray of that context: a reflection, what shows through,
    // or a shader's.
    TraceResult Secondary(const RayContext &context, const Vec3 &origin, const Vec3 &direction) {
        ++stats.secondaryRays;
        return Trace(context.Nested(), origin, Unit(direction));
    }

    // The shaders' ray-trace function, for the sample whose shaders run now (outside a
    // sample's shading, as from the camera).
    double ShaderRay(const double start[3], const double direction[3], double color[3]) {
        const RayContext context = shading ? *shading : RayContext{};
        TraceResult seen{host.scene.settings.background, 0.0, -1.0};
        if (CanNest(context)) seen = Secondary(context, ToVec3(start), ToVec3(direction));
        for (int i = 0; i < 3; ++i) color[i] = seen.color[i];
        return seen.distance;
    }

    // The host's own lighting from what the shaders left in the sample.
    Vec3 Light(const ShadingSample &s, const Vec3 &direction) {
        const Vec3 normal = ToVec3(s.normal);
        const Vec3 color = ToVec3(s.color);
        Vec3 result = Mul(color, s.luminosity);
        const Vec3 toViewer = Mul(direction, -1.0);
        for (const SceneItem &light : host.scene.Items(ItemKindLight)) {
            double travel[3], lc[3];
            if (!Illuminate(light.id, s.worldPosition, travel, lc)) continue;
            const Vec3 toLight{-travel[0], -travel[1], -travel[2]};
            const double diffuse = std::max(0.0, Dot(normal, toLight));
            if (!(light.flags & LightFlagNoDiffuse)) {
                for (int i = 0; i < 3; ++i) result[i] += color[i] * s.diffuse * diffuse * lc[i];
            }
            if (s.specular > 0 && !(light.flags & LightFlagNoSpecular) && diffuse > 0) {
                const double ch = std::max(0.0, Dot(normal, Unit(Add(toLight, toViewer))));
                const double exponent = s.roughness > 0 ? 1.0 / s.roughness : 1.0;
                const double highlight = s.specular * std::pow(ch, exponent);
                for (int i = 0; i < 3; ++i) result[i] += highlight * lc[i];
            }
        }
        const Vec3 &ambient = host.scene.settings.ambient;
        for (int i = 0; i < 3; ++i) result[i] += ambient[i] * color[i] * s.diffuse;
        return result;
    }

    // Places the lights for the frame's pixels, until the returned scope ends: nothing moves
    // while they are traced.
    struct PlacedLights {
        FrameLights &lights;
        ~PlacedLights() { lights.Clear(); }
    };
    PlacedLights PlaceLights() {
        lights.Place(host.scene, time);
        return {lights};
    }

    // The light arriving at a point, after ray-traced shadows.
    bool Illuminate(ItemId light, const double position[3], double direction[3], double color[3]) {
        const LightPlace *placed = lights.Find(light);
        if (placed ? !IlluminateFrom(*placed, position, direction, color)
                   : !SceneIlluminate(host.scene, light, time, position, direction, color)) {
            return false;
        }
        const SceneItem *item = placed ? placed->item : host.scene.Find(light);
        if (!item || !item->shadows) return true;
        const Vec3 point = ToVec3(position);
        const Vec3 toLight{-direction[0], -direction[1], -direction[2]};
        // From the lit point's shadow start, should the position be that of a point being lit.
        Vec3 start = point;
        for (const LitPoint *at = lit; at; at = at->outer) {
            if (at->position == point) {
                start = at->shadowStart;
                break;
            }
        }
        double far = NoFar;
        if (item->lightType != LightType::Distant) {
            const Vec3 from = placed ? placed->position : host.scene.WorldPosition(*item, time);
            far = std::sqrt(Dot(Sub(from, point), Sub(from, point))) - RayEpsilon;
        }
        if (lights.Blocked(light, ToCastRay(start, toLight), static_cast<float>(far), embree,
                           stats.shadowRays)) {
            for (int i = 0; i < 3; ++i) color[i] = 0.0;
            return false;
        }
        return true;
    }
};

std::uint8_t PixelByte(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= 1.0) return 255;
    return static_cast<std::uint8_t>(value * 255.0 + 0.5);
}

Renderer::Renderer(const LoadedModule &module, HostContext &host, RenderOptions options)
    : state_(std::make_unique<State>(module, host, options)) {
    State &s = *state_;
    s.options.antialias = std::clamp(s.options.antialias, 1, 16);
    s.objects.Load();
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
    if (!s.embree.built()) s.BuildScene();
    std::size_t hits = 0;
    for (const CastRay &ray : rays) hits += s.embree.Intersect(true, ray, NoFar).distance >= 0;
    return hits;
}

Frame Renderer::RenderFrame(std::int32_t frameNumber) {
    State &s = *state_;
    const SceneSettings &settings = s.host.scene.settings;

    // The frame's time, its motion and replacements, every shader told, the geometry built.
    s.time = frameNumber / settings.framesPerSecond;
    s.host.time = s.time;
    s.objects.Animate(frameNumber);
    s.objects.NewTime(frameNumber, s.time);
    // From here on nothing moves: every item's motion, the geometry, the camera and the
    // lights are worked out once for the frame's pixels.
    const HeldMotionScope heldMotion(s.host.scene, s.time);
    s.BuildScene();
    const FrameCamera camera(s.host.scene, s.options.camera, s.time);
    camera.RequireInReach(frameNumber);
    const State::PlacedLights placedLights = s.PlaceLights();

    // Every pixel: N x N camera rays, their colours and coverage averaged.
    Frame frame(settings.width, settings.height);
    const int n = s.options.antialias;
    bool translucent = false;
    for (std::int32_t y = 0; y < settings.height; ++y) {
        for (std::int32_t x = 0; x < settings.width; ++x) {
            s.pixelX = x;
            s.pixelY = y;
            Vec3 sum{0, 0, 0};
            double coverage = 0.0;
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i) {
                    Vec3 origin, direction;
                    camera.Ray(x + (i + 0.5) / n, y + (j + 0.5) / n, origin, direction);
                    ++s.stats.cameraRays;
                    const TraceResult seen = s.Trace(RayContext{}, origin, direction);
                    sum = Add(sum, seen.color);
                    coverage += seen.alpha;
                    translucent = translucent || seen.seesThrough;
                }
            }
            std::uint8_t *pixel = frame.At(x, y);
            for (int c = 0; c < 3; ++c) pixel[c] = PixelByte(sum[c] / (n * n));
            pixel[3] = PixelByte(coverage / (n * n));
        }
        if (onRow) onRow(frame, y + 1);
    }

    // A frame of opaque surfaces is opaque throughout, background included; once a surface
    // lets something through, the alpha is the coverage, as a renderer's alpha channel is.
    if (!translucent) {
        for (std::size_t i = 3; i < frame.pixels.size(); i += 4) frame.pixels[i] = 255;
    }
    return frame;
}
