// The scene's objects as the renderer holds them: each object's meshes with their surfaces,
// textures and shader stacks, the shape each shows in a frame after its motion and
// replacement handlers, and its points and normals in the world at the frame's time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "standin/base/vector_math.h"
#include "standin/frames/frames.h"
#include "standin/module/handler.h"
#include "standin/module/module_loader.h"
#include "standin/render/mesh_sources.h"
#include "standin/scene/mesh.h"
#include "standin/services/host.h"
#include "standin/services/motion.h"

// A surface of a shape: its base values after the scene's settings, its textures (images
// loaded) and its shader stack in order.
struct RenderSurface {
    SurfaceBase base;
    std::vector<RenderServer> shaders;
    std::vector<Texture> textures;
};

// One geometry an object can show: its own, or a replacement file's.
struct ObjectShape {
    Mesh mesh;
    std::vector<RenderSurface> surfaces;  // by mesh surface index
};

struct RenderObject {
    const SceneItem *item;
    std::vector<ObjectShape> shapes;            // 0: the object's own
    std::map<std::string, std::size_t> byFile;  // replacement shapes by file name
    std::size_t current = 0;                    // the shape of the current frame
    std::vector<Vec3f> worldNormals;            // its corner normals in the current frame
    std::vector<Vec3> worldPoints;              // its points in the current frame

    const ObjectShape &shape() const { return shapes[current]; }
    const MeshTriangle &Triangle(unsigned triangle) const {
        return shape().mesh.triangles[triangle];
    }
    const RenderSurface &SurfaceOf(unsigned triangle) const {
        return shape().surfaces[Triangle(triangle).surface];
    }
};

class RenderObjects {
public:
    // Object files come from meshes when it is given, else are read each time.
    RenderObjects(const LoadedModule &module, HostContext &host, MeshCache *meshes = nullptr)
        : module_(module), host_(host), meshes_(meshes) {}
    // ReleaseShaders, then the motion and replacement handlers' destroy.
    ~RenderObjects() { ReleaseShaders(); }
    RenderObjects(const RenderObjects &) = delete;
    RenderObjects &operator=(const RenderObjects &) = delete;

    // Loads every object's mesh with its surfaces, creating, loading and initialising every
    // shader of their stacks, and creates the scene's motion and replacement handlers.
    // Throws MeshError, SceneError or HostError naming the problem.
    void Load();

    // The motion and replacement handlers for the frame, as the host runs them: each object
    // shows its own shape, or the one its replacement handler names.
    void Animate(std::int32_t frame);
    // Cleanup and destroy of every shader instance, in order of creation.
    void ReleaseShaders();
    // newTime of every shader instance.
    void NewTime(std::int32_t frame, double time) const;
    // Every object's points and corner normals in the world at a time.
    void PlaceInWorld(double time);

    std::vector<RenderObject> &objects() { return objects_; }
    const std::vector<RenderObject> &objects() const { return objects_; }

private:
    SceneError MissingSurface(const SceneItem &item, const Mesh &mesh,
                              const std::string &name) const;
    const Handler &ShaderHandlerOf(const std::string &server);
    RenderServer MakeStage(const ServerUse &use);
    Texture LoadedTexture(Texture texture);
    ObjectShape MakeShape(const SceneItem &item, Mesh mesh, bool strict);
    void LoadObject(const SceneItem &item);
    std::size_t ReplacementShape(RenderObject &object, const std::string &file);
    Mesh LoadMesh(const std::string &path) {
        return meshes_ ? meshes_->Load(path) : LoadMeshFile(path);
    }

    const LoadedModule &module_;
    HostContext &host_;
    MeshCache *meshes_;
    std::vector<RenderObject> objects_;
    std::map<std::string, std::unique_ptr<Handler>> handlers_;  // shader handlers by server
    std::vector<RenderServer> stages_;  // every shader instance, in order of creation
    std::map<std::string, std::shared_ptr<const Frame>> textureImages_;  // by file name
    std::unique_ptr<SceneAnimation> animation_;  // motion and replacement handlers
};
