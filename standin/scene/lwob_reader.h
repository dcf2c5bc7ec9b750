// The host's older object format: an IFF "FORM ... LWOB" file of points, surface names,
// polygons and surface descriptions.
#pragma once

#include <string>
#include <vector>

#include "standin/scene/mesh.h"

// Reads an object from the file's bytes; throws MeshError naming the problem.
Mesh ReadLwob(const std::vector<unsigned char> &bytes);

// True when the bytes begin an older-format object file.
bool IsLwob(const std::vector<unsigned char> &bytes);
