// Object files read through Assimp: the first byte picks the file's extension among the
// accepted formats, the rest are the file, read as a scene's mesh file would be. Files the
// object names (materials, buffers) are looked for in a folder that does not exist.
#include <cstddef>
#include <cstdint>
#include <string>

#include "standin/render/mesh_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const char *const extensions[] = {"obj", "lwo", "gltf", "glb"};
    if (size == 0) return 0;
    const std::string name = std::string("/nonexistent/fuzz.") + extensions[data[0] % 4];
    const std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    try {
        ReadMeshBytes(name, bytes);
    } catch (const MeshError &) {
        // A clear refusal is the expected outcome for most inputs.
    }
    return 0;
}
