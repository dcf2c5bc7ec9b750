#include "standin/render/mesh_sources.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <sys/stat.h>

#include <assimp/Importer.hpp>
#include <cmath>
#include <iterator>
#include <string>

#include "standin/base/files.h"
#include "standin/scene/lwob_reader.h"

namespace {

std::uint32_t AddPoint(Mesh &mesh, double x, double y, double z) {
    mesh.points.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
    return static_cast<std::uint32_t>(mesh.points.size() - 1);
}

void AddQuad(Mesh &mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    AddPolygon(mesh, {a, b, c, d}, 0);
    ++mesh.polygonCount;
}

Mesh Plane(double h) {
    Mesh mesh;
    // Seen from above (+Y), corners run clockwise.
    AddQuad(mesh, AddPoint(mesh, -h, 0, -h), AddPoint(mesh, -h, 0, h), AddPoint(mesh, h, 0, h),
            AddPoint(mesh, h, 0, -h));
    return mesh;
}

Mesh Box(double h) {
    Mesh mesh;
    std::uint32_t p[8];
    for (int i = 0; i < 8; ++i) {
        p[i] = AddPoint(mesh, (i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h);
    }
    // Each face clockwise seen from outside.
    AddQuad(mesh, p[0], p[2], p[3], p[1]);  // -Z
    AddQuad(mesh, p[4], p[5], p[7], p[6]);  // +Z
    AddQuad(mesh, p[0], p[4], p[6], p[2]);  // -X
    AddQuad(mesh, p[1], p[3], p[7], p[5]);  // +X
    AddQuad(mesh, p[0], p[1], p[5], p[4]);  // -Y
    AddQuad(mesh, p[2], p[6], p[7], p[3]);  // +Y
    return mesh;
}

Mesh Sphere(double radius) {
    Mesh mesh;
    const int rings = 24, segments = 48;
    for (int r = 0; r <= rings; ++r) {
        const double theta = Pi * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double phi = 2 * Pi * s / segments;
            AddPoint(mesh, radius * std::sin(theta) * std::sin(phi), radius * std::cos(theta),
                     radius * std::sin(theta) * std::cos(phi));
        }
    }
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const auto at = [&](int ring, int seg) {
                return static_cast<std::uint32_t>(ring * segments + (seg % segments));
            };
            AddQuad(mesh, at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s + 1));
        }
    }
    mesh.surfaces.push_back(SurfaceBase{});
    mesh.surfaces.back().smoothing = true;
    return mesh;
}

Mesh Disc(double radius) {
    Mesh mesh;
    const int segments = 64;
    const std::uint32_t centre = AddPoint(mesh, 0, 0, 0);
    for (int s = 0; s < segments; ++s) {
        const double phi = 2 * Pi * s / segments;
        AddPoint(mesh, radius * std::cos(phi), radius * std::sin(phi), 0);
    }
    for (int s = 0; s < segments; ++s) {
        AddPolygon(mesh,
                   {centre, static_cast<std::uint32_t>(1 + (s + 1) % segments),
                    static_cast<std::uint32_t>(1 + s)},
                   0);
        ++mesh.polygonCount;
    }
    return mesh;
}

std::vector<unsigned char> ReadBytes(const std::string &path) {
    try {
        const std::string bytes = ReadWholeFile(path);
        return std::vector<unsigned char>(bytes.begin(), bytes.end());
    } catch (const FileError &e) {
        throw MeshError(std::string("object file ") + e.what());
    }
}

SurfaceBase SurfaceFrom(const aiMaterial &material) {
    SurfaceBase s;
    aiString name;
    if (material.Get(AI_MATKEY_NAME, name) == AI_SUCCESS) s.name = name.C_Str();
    aiColor3D color;
    if (material.Get(AI_MATKEY_COLOR_DIFFUSE, color) == AI_SUCCESS)
        s.color = {color.r, color.g, color.b};
    float value;
    if (material.Get(AI_MATKEY_SHININESS, value) == AI_SUCCESS && value > 0) s.glossiness = value;
    if (material.Get(AI_MATKEY_SHININESS_STRENGTH, value) == AI_SUCCESS) s.specular = value;
    if (material.Get(AI_MATKEY_REFLECTIVITY, value) == AI_SUCCESS) s.mirror = value;
    if (material.Get(AI_MATKEY_OPACITY, value) == AI_SUCCESS) s.transparency = 1.0 - value;
    aiColor3D emissive;
    if (material.Get(AI_MATKEY_COLOR_EMISSIVE, emissive) == AI_SUCCESS) {
        s.luminosity = (emissive.r + emissive.g + emissive.b) / 3.0;
    }
    // Smoothing follows the file: a mesh that carries normals is shaded smooth (below).
    s.smoothing = false;
    return s;
}

// Every mesh of every node, with the nodes' transforms applied.
void AddNode(const aiScene &scene, const aiNode &node, const aiMatrix4x4 &parent, Mesh &mesh) {
    const aiMatrix4x4 transform = parent * node.mTransformation;
    for (unsigned m = 0; m < node.mNumMeshes; ++m) {
        const aiMesh &source = *scene.mMeshes[node.mMeshes[m]];
        const std::uint32_t base = static_cast<std::uint32_t>(mesh.points.size());
        for (unsigned v = 0; v < source.mNumVertices; ++v) {
            const aiVector3D p = transform * source.mVertices[v];
            mesh.points.push_back({p.x, p.y, p.z});
        }
        const std::uint32_t surface = source.mMaterialIndex;
        // Formats that carry normals (or smoothing angles) give them; faces that must stay
        // sharp then have points of their own, so averaging at shared points stays true.
        if (source.HasNormals() && surface < mesh.surfaces.size())
            mesh.surfaces[surface].smoothing = true;
        for (unsigned f = 0; f < source.mNumFaces; ++f) {
            const aiFace &face = source.mFaces[f];
            std::vector<std::uint32_t> corners;
            for (unsigned i = 0; i < face.mNumIndices; ++i)
                corners.push_back(base + face.mIndices[i]);
            AddPolygon(mesh, corners, surface);
            ++mesh.polygonCount;
        }
    }
    for (unsigned c = 0; c < node.mNumChildren; ++c)
        AddNode(scene, *node.mChildren[c], transform, mesh);
}

Mesh ReadWithAssimp(const std::string &path) {
    Assimp::Importer importer;
    const aiScene *scene = importer.ReadFile(path, aiProcess_JoinIdenticalVertices);
    if (!scene || !scene->mRootNode) {
        throw MeshError(path + ": cannot read the object file: " + importer.GetErrorString());
    }
    Mesh mesh;
    for (unsigned i = 0; i < scene->mNumMaterials; ++i)
        mesh.surfaces.push_back(SurfaceFrom(*scene->mMaterials[i]));
    AddNode(*scene, *scene->mRootNode, aiMatrix4x4(), mesh);
    if (mesh.surfaces.empty()) mesh.surfaces.push_back(SurfaceBase{});
    for (MeshTriangle &t : mesh.triangles) {
        if (t.surface >= mesh.surfaces.size()) t.surface = 0;
    }
    mesh.ComputeNormals();
    return mesh;
}
}  // namespace

Mesh MakePrimitive(const std::string &type, double size) {
    if (!(size > 0) || !std::isfinite(size)) throw MeshError("primitive size must be above 0");
    Mesh mesh;
    if (type == "plane")
        mesh = Plane(size / 2);
    else if (type == "box")
        mesh = Box(size / 2);
    else if (type == "sphere")
        mesh = Sphere(size / 2);
    else if (type == "disc")
        mesh = Disc(size / 2);
    else
        throw MeshError("unknown primitive \"" + type + "\" (plane, box, sphere or disc)");
    if (mesh.surfaces.empty()) mesh.surfaces.push_back(SurfaceBase{});
    mesh.surfaces[0].name = "Default";
    mesh.ComputeNormals();
    return mesh;
}

Mesh LoadMeshFile(const std::string &path) {
    const std::vector<unsigned char> bytes = ReadBytes(path);
    if (IsLwob(bytes)) {
        try {
            return ReadLwob(bytes);
        } catch (const MeshError &e) {
            throw MeshError(path + ": " + e.what());
        }
    }
    return ReadWithAssimp(path);
}

Mesh MeshCache::Load(const std::string &path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return LoadMeshFile(path);  // it says why
    const auto found = kept_.find(path);
    if (found != kept_.end() && found->second.size == status.st_size &&
        found->second.changed.tv_sec == status.st_mtim.tv_sec &&
        found->second.changed.tv_nsec == status.st_mtim.tv_nsec) {
        return found->second.mesh;
    }
    Mesh mesh = LoadMeshFile(path);
    kept_[path] = Kept{status.st_size, status.st_mtim, mesh};
    return mesh;
}
