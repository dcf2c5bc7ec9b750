// Where the renderer's meshes come from: built-in primitives and object files.
#pragma once

#include <string>

#include "standin/scene/mesh.h"

// A built-in primitive centred on the origin: "plane" (size × size in X and Z, facing +Y),
// "box" (size on every side), "sphere" (diameter size), "disc" (diameter size in X and Y,
// facing -Z, towards a camera looking along +Z). Its one surface is named "Default".
// Throws MeshError for an unknown type.
Mesh MakePrimitive(const std::string &type, double size);

// An object file: the older format through our own reader, anything else through Assimp.
// Throws MeshError naming the file and the problem.
Mesh LoadMeshFile(const std::string &path);
