// Where the renderer's meshes come from: built-in primitives and object files.
#pragma once

#include <ctime>
#include <map>
#include <string>

#include "standin/scene/mesh.h"

// A built-in primitive centred on the origin: "plane" (size × size in X and Z, facing +Y),
// "box" (size on every side), "sphere" (diameter size), "disc" (diameter size in X and Y,
// facing -Z, towards a camera looking along +Z). Its one surface is named "Default".
// Throws MeshError for an unknown type.
Mesh MakePrimitive(const std::string &type, double size);

// An object file: the older format through our own reader, the formats AssimpFormats() lists
// through Assimp, any other refused. Throws MeshError naming the file and the problem.
Mesh LoadMeshFile(const std::string &path);

// The same for a file whose bytes are read already.
Mesh ReadMeshBytes(const std::string &path, const std::string &bytes);

// Object files read once and kept while they stay as they were (the same size and time of
// change): a session that renders the same scene again and again reads each file once.
class MeshCache {
public:
    // The file's mesh, as LoadMeshFile gives it; throws as it does.
    Mesh Load(const std::string &path);

private:
    struct Kept {
        long long size;
        std::timespec changed;
        Mesh mesh;
    };
    std::map<std::string, Kept> kept_;
};
