#include "standin/render/assimp_reader.h"

#include <assimp/BaseImporter.h>
#include <assimp/importerdesc.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <sys/stat.h>

#include <algorithm>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <cmath>
#include <cstring>
#include <limits>
#include <list>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "standin/base/files.h"
#include "standin/render/isolated_import.h"

namespace {
// The extensions read through Assimp: the newer object format, and the common exchange
// formats whose importers hold up against damaged files. Others (.ply, .off, .dae, .smd, ...)
// are refused before Assimp sees them, and their importers are taken out of each import, so
// that a file named like an accepted one never reaches them either.
const char *const Accepted[] = {"lwo", "obj", "gltf", "glb"};

bool IsAccepted(const std::string &extension) {
    return std::find(std::begin(Accepted), std::end(Accepted), extension) != std::end(Accepted);
}

// A file's bytes as Assimp reads them, from memory.
class BytesStream : public Assimp::IOStream {
public:
    explicit BytesStream(const std::string &bytes) : bytes_(bytes) {}

    size_t Read(void *buffer, size_t size, size_t count) override {
        if (size == 0) return 0;
        const size_t whole = std::min(count, (bytes_.size() - at_) / size);
        std::memcpy(buffer, bytes_.data() + at_, whole * size);
        at_ += whole * size;
        return whole;
    }
    size_t Write(const void *, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        const size_t from = origin == aiOrigin_SET ? 0 : origin == aiOrigin_CUR ? at_ : 0;
        if (origin == aiOrigin_END) {
            if (offset > bytes_.size()) return aiReturn_FAILURE;
            at_ = bytes_.size() - offset;
            return aiReturn_SUCCESS;
        }
        if (offset > bytes_.size() - from) return aiReturn_FAILURE;
        at_ = from + offset;
        return aiReturn_SUCCESS;
    }
    size_t Tell() const override { return at_; }
    size_t FileSize() const override { return bytes_.size(); }
    void Flush() override {}

private:
    const std::string &bytes_;
    size_t at_ = 0;
};

// The files an import opens: the object file from the bytes already read, every other through
// ReadWholeFile, which refuses what is not a regular file and reads no more than the file
// holds. A file that is there but cannot be read is kept as the import's problem: the import
// fails with it rather than go on without (a missing one is left to the importer, which may
// go on without a material file).
class FileSystem : public Assimp::IOSystem {
public:
    FileSystem(const std::string &path, const std::string &bytes) : path_(path), bytes_(bytes) {}

    bool Exists(const char *file) const override {
        struct stat status {};
        return file == path_ || stat(file, &status) == 0;
    }
    char getOsSeparator() const override { return '/'; }

    Assimp::IOStream *Open(const char *file, const char *mode) override {
        if (std::strpbrk(mode, "wa+")) return nullptr;  // an import only reads
        if (file == path_) return new BytesStream(bytes_);
        try {
            read_.push_back(ReadWholeFile(file));
            return new BytesStream(read_.back());
        } catch (const FileError &e) {
            if (problem_.empty() && Exists(file)) problem_ = e.what();
            return nullptr;
        }
    }
    void Close(Assimp::IOStream *stream) override { delete stream; }

    const std::string &problem() const { return problem_; }

private:
    std::string path_;
    const std::string &bytes_;
    std::list<std::string> read_;  // a list, so that the streams' bytes stay where they are
    std::string problem_;
};

// Takes every importer but the accepted formats' out of the importer; the ones taken out are
// deleted with the list given back.
std::vector<std::unique_ptr<Assimp::BaseImporter>> KeepAcceptedImporters(
    Assimp::Importer &importer) {
    std::vector<std::unique_ptr<Assimp::BaseImporter>> removed;
    for (size_t i = importer.GetImporterCount(); i-- > 0;) {
        const aiImporterDesc *description = importer.GetImporterInfo(i);
        bool accepted = false;
        if (description && description->mFileExtensions) {
            std::istringstream extensions(description->mFileExtensions);
            for (std::string extension; extensions >> extension;)
                accepted = accepted || IsAccepted(extension);
        }
        Assimp::BaseImporter *each = importer.GetImporter(i);
        if (!accepted && importer.UnregisterLoader(each) == aiReturn_SUCCESS)
            removed.emplace_back(each);
    }
    return removed;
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

// One of the file's meshes, placed by its node's transform; every point must be a number and
// every corner a point of the mesh.
void AddMesh(const aiMesh &source, const aiMatrix4x4 &transform, Mesh &mesh) {
    if (source.mNumVertices > std::numeric_limits<std::uint32_t>::max() - mesh.points.size())
        throw MeshError("too many points");
    const auto base = static_cast<std::uint32_t>(mesh.points.size());
    for (unsigned v = 0; v < source.mNumVertices; ++v) {
        const aiVector3D p = transform * source.mVertices[v];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            throw MeshError("a point is not a finite number");
        mesh.points.push_back({p.x, p.y, p.z});
    }
    const std::uint32_t surface = source.mMaterialIndex;
    // Formats that carry normals (or smoothing angles) give them; faces that must stay sharp
    // then have points of their own, so averaging at shared points stays true.
    if (source.HasNormals() && surface < mesh.surfaces.size())
        mesh.surfaces[surface].smoothing = true;
    std::vector<std::uint32_t> corners;
    for (unsigned f = 0; f < source.mNumFaces; ++f) {
        const aiFace &face = source.mFaces[f];
        corners.clear();
        for (unsigned i = 0; i < face.mNumIndices; ++i) {
            if (face.mIndices[i] >= source.mNumVertices)
                throw MeshError("a face refers to a missing point");
            corners.push_back(base + face.mIndices[i]);
        }
        AddPolygon(mesh, corners, surface);
        ++mesh.polygonCount;
    }
}

// Every mesh of every node, with the nodes' transforms applied, walked without recursion so
// that a deep tree of nodes needs no deep stack.
void AddNodes(const aiScene &scene, Mesh &mesh) {
    std::vector<std::pair<const aiNode *, aiMatrix4x4>> waiting{{scene.mRootNode, aiMatrix4x4()}};
    while (!waiting.empty()) {
        const aiNode &node = *waiting.back().first;
        const aiMatrix4x4 transform = waiting.back().second * node.mTransformation;
        waiting.pop_back();
        for (unsigned m = 0; m < node.mNumMeshes; ++m) {
            if (node.mMeshes[m] >= scene.mNumMeshes)
                throw MeshError("a node refers to a missing mesh");
            AddMesh(*scene.mMeshes[node.mMeshes[m]], transform, mesh);
        }
        // Children last to first, so that they are taken first to last.
        for (unsigned c = node.mNumChildren; c-- > 0;)
            waiting.emplace_back(node.mChildren[c], transform);
    }
}
}  // namespace

std::string AssimpFormats() {
    std::string list;
    for (const char *extension : Accepted)
        list += (list.empty() ? "." : ", .") + std::string(extension);
    return list;
}

bool IsAssimpFormat(const std::string &path) { return IsAccepted(LowerExtension(path)); }

namespace {
// The import proper, in this process.
Mesh Import(const std::string &path, const std::string &bytes) {
    Assimp::Importer importer;
    const auto removed = KeepAcceptedImporters(importer);
    auto *files = new FileSystem(path, bytes);
    importer.SetIOHandler(files);  // the importer owns it
    // Assimp checks the structure it built before anything uses it (indices, counts).
    const aiScene *scene =
        importer.ReadFile(path, aiProcess_ValidateDataStructure | aiProcess_JoinIdenticalVertices);
    if (!files->problem().empty()) throw MeshError(files->problem());
    if (!scene || !scene->mRootNode) {
        throw MeshError(path + ": cannot read the object file: " + importer.GetErrorString());
    }
    Mesh mesh;
    for (unsigned i = 0; i < scene->mNumMaterials; ++i)
        mesh.surfaces.push_back(SurfaceFrom(*scene->mMaterials[i]));
    try {
        AddNodes(*scene, mesh);
    } catch (const MeshError &e) {
        throw MeshError(path + ": " + e.what());
    }
    if (mesh.surfaces.empty()) mesh.surfaces.push_back(SurfaceBase{});
    for (MeshTriangle &t : mesh.triangles) {
        if (t.surface >= mesh.surfaces.size()) t.surface = 0;
    }
    return mesh;
}
}  // namespace

Mesh ReadWithAssimp(const std::string &path, const std::string &bytes) {
    // Assimp's importers do not all hold up against damaged files: they run in a child.
    return ImportIsolated(path, [&] { return Import(path, bytes); });
}
