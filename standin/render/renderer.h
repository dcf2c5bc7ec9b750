// The stand-in renderer: ray casting with Embree over the scene's meshes, every surface
// sample shaded through the module's shaders in order, then the host's own lighting from the
// values the shaders left.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "standin/frames/frames.h"
#include "standin/module/module_loader.h"
#include "standin/render/embree_scene.h"
#include "standin/services/host.h"

class MeshCache;

struct RenderOptions {
    int antialias = 1;  // N x N samples per pixel
    int maxDepth = 4;   // mirror, transparency and shader rays stop nesting here
    ItemId camera = 0;  // the camera that renders; 0: the scene's first
    std::vector<CastRay> *rayLog = nullptr;  // when set, every intersection ray is recorded
    MeshCache *meshes = nullptr;             // when set, object files are read through it
};

// Every ray the host casts, by kind.
struct RenderStats {
    std::uint64_t cameraRays = 0;
    std::uint64_t shadowRays = 0;
    std::uint64_t secondaryRays = 0;  // mirror, transparency and the shaders' rays
    std::uint64_t Total() const { return cameraRays + shadowRays + secondaryRays; }
};

// A colour channel or coverage (0 ... 1) as a pixel's byte, rounded; what lies outside is
// clamped, and what is not a number (a shader's 0 / 0) becomes 0.
std::uint8_t PixelByte(double value);

class Renderer {
public:
    // Loads every mesh and activates, creates, loads and initialises every surface shader.
    // Throws MeshError, SceneError or HostError naming the problem.
    Renderer(const LoadedModule &module, HostContext &host, RenderOptions options = {});
    ~Renderer();
    Renderer(const Renderer &) = delete;
    Renderer &operator=(const Renderer &) = delete;

    // Renders one frame (newTime for every shader first); image filters are not run here.
    // Throws SceneError when the camera lies beyond RayReach.
    Frame RenderFrame(std::int32_t frame);

    const RenderStats &stats() const;
    // Intersects the rays with the last frame's geometry and nothing else (no shading);
    // returns how many hit. For measuring the intersection work alone.
    std::size_t IntersectOnly(const std::vector<CastRay> &rays);
    // Called after every finished row with the frame so far and how many of its rows (from
    // the top) are done.
    std::function<void(const Frame &frame, int rowsDone)> onRow;

private:
    struct State;
    std::unique_ptr<State> state_;
};
