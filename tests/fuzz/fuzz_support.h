// Shared pieces of the fuzz targets: a small stand-in scene, a quiet host over it and scratch
// files for readers that take a path.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "standin/module/module_loader.h"
#include "standin/services/host.h"

extern "C" ModuleHeader _mod_descrip;

// One object, one light of each kind, one camera, a tiny frame; every item is at a different
// place so that the tools that measure or follow items have work to do.
inline constexpr char FuzzSceneJson[] = R"({
  "scene": {"firstFrame": 0, "lastFrame": 2, "fps": 30, "width": 8, "height": 6},
  "objects": [{"name": "Box", "position": [1, 2, 3]}, {"name": "Ball", "position": [-2, 0, 5]}],
  "lights": [{"name": "Light", "type": "distant", "rotation": [30, 20, 0]},
             {"name": "Lamp", "type": "point", "position": [0, 3, -2]}],
  "cameras": [{"name": "Camera", "position": [0, 1, -6]}]
})";

// The module linked into the target, loaded once.
inline const LoadedModule &FuzzModule() {
    static const LoadedModule module = LoadedModule::FromHeader(&_mod_descrip);
    return module;
}

// A quiet host over the fuzz scene, made once.
inline HostContext &FuzzHost() {
    static HostContext *host = [] {
        auto *made = new HostContext(Scene::FromJson(FuzzSceneJson));
        made->quietMessages = true;
        return made;
    }();
    return *host;
}

// A file in the temporary folder that this process owns, rewritten with the bytes each run.
class ScratchFile {
public:
    explicit ScratchFile(const std::string &name)
        : path_("/tmp/glimmer_fuzz_" + std::to_string(getpid()) + "_" + name) {}
    ~ScratchFile() { std::remove(path_.c_str()); }

    const std::string &Write(const std::uint8_t *data, std::size_t size) {
        std::FILE *file = std::fopen(path_.c_str(), "wb");
        if (file) {
            if (size > 0) std::fwrite(data, 1, size, file);
            std::fclose(file);
        }
        return path_;
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};
