// Animation as the host evaluates it per frame: each item's own motion passed through its
// item-motion handlers (MotionSample), and each replaced object's file asked of its
// object-replacement handler (ReplacementQuery).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "standin/module/handler.h"
#include "standin/scene/scene.h"
#include "standin/services/host.h"

// An item's position, rotation (radians, heading, pitch, bank) and scale.
struct MotionValues {
    Vec3 position{0, 0, 0};
    Vec3 rotation{0, 0, 0};
    Vec3 scale{1, 1, 1};
};

// One motion sample of item at time through a handler's evaluate. getParam answers `values`
// at the sample's time (the item's own keys at other times); setParam replaces them. True when
// the handler set the rotation.
bool EvaluateMotion(const Handler &handler, Instance instance, const Scene &scene, ItemId item,
                    double time, MotionValues &values);

// One item at one frame after its handlers.
struct ItemFrame {
    ItemId item = 0;
    std::string name;
    Vec3 position{0, 0, 0};
    Vec3 rotationDegrees{0, 0, 0};
    Vec3 scale{1, 1, 1};
    bool replaced = false;                   // the object has a replacement handler
    std::optional<std::string> replacement;  // the file it named, if any
};

// The scene's handlers, activated once and their instances created and loaded once, then
// evaluated frame after frame as the host would.
class SceneAnimation {
public:
    // Throws HostError for a server the module does not have or an instance it cannot make.
    SceneAnimation(const LoadedModule &module, HostContext &host, std::int32_t fixedVersion = 0);
    ~SceneAnimation();
    SceneAnimation(const SceneAnimation &) = delete;
    SceneAnimation &operator=(const SceneAnimation &) = delete;

    // Every item (objects, lights, cameras in the host's order) at the frame.
    std::vector<ItemFrame> Frame(std::int32_t frame);
    // The same, and the scene takes what the motion handlers made of their items as its
    // motion for the frame (the host's time is the frame's), as a render sees them.
    std::vector<ItemFrame> Evaluate(std::int32_t frame);

private:
    struct Use {
        ItemId item = 0;
        std::unique_ptr<Handler> handler;
        Instance instance = nullptr;
    };
    Use MakeUse(const LoadedModule &module, const std::string &className, ItemId item,
                const ServerUse &use, std::int32_t fixedVersion);
    void DestroyInstances();
    void AskReplacement(Use &use, double time, ItemFrame &result);

    HostContext &host_;
    std::vector<Use> motions_, replacements_;
};
