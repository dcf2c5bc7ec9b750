// One handler instance through the host's whole order of calls on small inputs of its class:
// create, load, copy into a second instance, save, then with the copy init, newTime, a shading
// sample / a frame / a replacement query / a motion sample, cleanup, save again, destroy both.
// Shared by the missing-service matrix, the leak cycles and the stored-records fuzz target.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "standin/frames/frames.h"
#include "standin/module/handler.h"
#include "standin/services/host.h"
#include "standin/services/motion.h"
#include "standin/services/shading.h"

struct CycleOutcome {
    ShadingSample sample{};
    std::uint32_t flags = 0;
    Frame frame;
    std::optional<std::string> replacement;
    MotionValues motion;
    std::vector<std::string> saved;
    std::uint64_t renderMemory = 0;  // a checksum of the host's render memory afterwards
    bool created = false;
};

// A sample of the scene's object "Box" seen from the front, lit and mid-grey.
inline constexpr char CycleSampleJson[] = R"({"x": 3, "y": 2, "position": [1, 2, 3],
    "source": [0, 1, -6], "cosine": 0.6, "object": "Box", "normal": [0, 0, -1],
    "color": [0.5, 0.4, 0.3], "luminosity": 0.1, "diffuse": 0.8, "specular": 0.2,
    "mirror": 0.3, "transparency": 0.1, "roughness": 0.5})";

// A frame of the scene's size with a different value in every channel of every pixel.
inline Frame CycleFrame(const Scene &scene) {
    Frame frame(scene.settings.width, scene.settings.height);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        frame.pixels[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    return frame;
}

// A checksum of every block in the host's render memory, names and bytes.
inline std::uint64_t RenderMemoryChecksum(const HostContext &host) {
    std::uint64_t sum = 0;
    for (const auto &[name, bytes] : host.renderMemory) {
        for (unsigned char c : name) sum = sum * 31 + c;
        for (unsigned char b : bytes) sum = sum * 31 + b;
    }
    return sum;
}

// beforeRender runs after the instances are loaded and copied, before init (a test withdraws
// a service there).
inline CycleOutcome RunHandlerCycle(const Handler &handler, const std::vector<std::string> &records,
                                    const std::function<void()> &beforeRender = nullptr) {
    CycleOutcome outcome;
    HostContext &host = CurrentHost();
    Instance loaded = handler.Create();
    if (!loaded) return outcome;
    OwnedInstance ownedLoaded(handler, loaded);
    Instance instance = handler.Create();
    if (!instance) return outcome;
    OwnedInstance owned(handler, instance);
    outcome.created = true;

    handler.Load(loaded, records);
    handler.Copy(loaded, instance);
    handler.Save(loaded);
    handler.Description(instance);
    handler.UseItems(instance);

    const ItemId box = host.scene.FindByName(ItemKindObject, "Box")->id;
    host.time = 0.0;
    if (beforeRender) beforeRender();
    switch (handler.kind()) {
        case HandlerClass::Shader: {
            outcome.sample = SampleFromJson(CycleSampleJson, host.scene);
            handler.Init(instance);
            handler.NewTime(instance, 0, 0.0);
            handler.Evaluate(instance, outcome.sample);
            outcome.flags = handler.Flags(instance);
            handler.Cleanup(instance);
            break;
        }
        case HandlerClass::ImageFilter: {
            FrameJob job(CycleFrame(host.scene), 0.0);
            handler.Process(instance, job.job());
            outcome.frame = job.output();
            break;
        }
        case HandlerClass::ObjReplacement: {
            ReplacementQuery query{1.0 / 30.0, nullptr};
            handler.Evaluate(instance, query);
            if (query.newFilename) outcome.replacement = query.newFilename;
            break;
        }
        case HandlerClass::ItemMotion:
            outcome.motion.position = host.scene.Parameter(box, ItemParamPosition, 0.0);
            EvaluateMotion(handler, instance, host.scene, box, 0.0, outcome.motion);
            break;
    }
    outcome.saved = handler.Save(instance);
    outcome.renderMemory = RenderMemoryChecksum(host);
    return outcome;
}
