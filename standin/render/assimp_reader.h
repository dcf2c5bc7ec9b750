// Object files read through Assimp: only the formats named here, checked by Assimp's own
// validation and again before use, with every file Assimp opens read through ReadWholeFile,
// in a child process, so that an importer that crashes on a damaged file stops only the child.
#pragma once

#include <string>

#include "standin/scene/mesh.h"

// The formats read through Assimp, as an error lists them: ".lwo, .obj, ...".
std::string AssimpFormats();

// Whether the file's extension names one of those formats.
bool IsAssimpFormat(const std::string &path);

// The mesh of an object file whose bytes are read already; the files it names (an .obj file's
// materials, a .gltf file's buffers) are read from beside it. Throws MeshError naming the file.
Mesh ReadWithAssimp(const std::string &path, const std::string &bytes);
