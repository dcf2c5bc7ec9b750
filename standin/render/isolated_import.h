// An import that runs in a child process of its own, so that a third-party importer that
// crashes on a damaged file stops the child, never the host: the host gets a MeshError.
#pragma once

#include <functional>
#include <string>

#include "standin/scene/mesh.h"

// The mesh that import gives, made in a child process and sent back through a pipe (corner
// normals computed here). A MeshError in the child is thrown here as it was; a child that stops
// on a signal or exits early becomes a MeshError naming the file.
Mesh ImportIsolated(const std::string &path, const std::function<Mesh()> &import);
