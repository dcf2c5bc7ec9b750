/*
 * Runs the motion and replacement handlers of a scene's items and gathers where each item stands
 * at a frame. SceneAnimation makes one loaded instance per handler use and keeps them until it is
 * destroyed. Evaluate clears the scene's motion overrides, has Frame compute the items, then
 * stores the results of those with motion handlers as new overrides. During a handler's call,
 * GetParam and SetParam reach the sample through a file-wide pointer that EvaluateMotion sets, so
 * samples must be evaluated on one thread at a time.
 */
#include "standin/services/motion.h"

#include <cmath>

#include "standin/base/files.h"

namespace {
// The motion sample being evaluated: the sample's calls carry no context and answer for it.
struct SampleState {
    const Scene *scene;
    ItemId item;
    double time;
    MotionValues *values;
    // Set by SetParam even when the rotation written equals the old one; Frame uses it to choose
    // which rotation to report.
    bool rotationSet;
};

// Gives null for a code other than these three; GetParam then asks the scene, and SetParam ignores
// the call.
Vec3 *Field(MotionValues &values, std::int32_t code) {
    switch (code) {
        case ItemParamPosition: return &values.position;
        case ItemParamRotation: return &values.rotation;
        case ItemParamScale: return &values.scale;
        default: return nullptr;
    }
}

SampleState *evaluating = nullptr;

void GetParam(std::int32_t code, double time, double value[3]) {
    // Zeroed first, so a call outside an evaluation gives zeros rather than leaving the caller's
    // array unset.
    for (int i = 0; i < 3; ++i) value[i] = 0.0;
    if (!evaluating) return;
    const SampleState &s = *evaluating;
    Vec3 *field = Field(*s.values, code);
    // At the sample's own time the running values are read, so a handler sees what earlier
    // handlers on the item have set. Another time, or another parameter, is answered from the
    // scene.
    const Vec3 v = field && time == s.time ? *field : s.scene->Parameter(s.item, code, time);
    for (int i = 0; i < 3; ++i) value[i] = v[i];
}

void SetParam(std::int32_t code, const double value[3]) {
    if (!evaluating) return;
    SampleState &s = *evaluating;
    Vec3 *field = Field(*s.values, code);
    if (!field) return;
    *field = {value[0], value[1], value[2]};
    if (code == ItemParamRotation) s.rotationSet = true;
}

}  // namespace

bool EvaluateMotion(const Handler &handler, Instance instance, const Scene &scene, ItemId item,
                    double time, MotionValues &values) {
    SampleState state{&scene, item, time, &values, false};
    const MotionSample sample{time, GetParam, SetParam};
    // The sample before is remembered and put back, so an evaluation started inside another does
    // not lose the outer one.
    SampleState *outer = evaluating;
    evaluating = &state;
    handler.Evaluate(instance, sample);
    evaluating = outer;
    return state.rotationSet;
}

SceneAnimation::Use SceneAnimation::MakeUse(const LoadedModule &module,
                                            const std::string &className, ItemId item,
                                            const ServerUse &use, std::int32_t fixedVersion) {
    const ServerRow *row = module.Find(className, use.server);
    if (!row) throw HostError("the module has no " + className + " \"" + use.server + "\"");
    Use made;
    made.item = item;
    made.handler = std::make_unique<Handler>(module, *row, fixedVersion);
    // Nothing owns this instance automatically: DestroyInstances has to release it through its
    // handler.
    made.instance = made.handler->CreateRequired(use.server);
    made.handler->Load(made.instance, use.records);
    return made;
}

SceneAnimation::SceneAnimation(const LoadedModule &module, HostContext &host,
                               std::int32_t fixedVersion)
    : host_(host) {
    try {
        for (std::int32_t kind : {ItemKindObject, ItemKindLight, ItemKindCamera}) {
            for (const SceneItem &item : host.scene.Items(kind)) {
                for (const ServerUse &use : item.motionHandlers) {
                    motions_.push_back(MakeUse(module, ClassName(HandlerClass::ItemMotion), item.id,
                                               use, fixedVersion));
                }
                if (item.replacement) {
                    replacements_.push_back(MakeUse(module, ClassName(HandlerClass::ObjReplacement),
                                                    item.id, *item.replacement, fixedVersion));
                }
            }
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the instances
        // made so far are destroyed here.
        DestroyInstances();
        throw;
    }
}

SceneAnimation::~SceneAnimation() { DestroyInstances(); }

void SceneAnimation::DestroyInstances() {
    for (auto *uses : {&motions_, &replacements_}) {
        for (Use &use : *uses) {
            use.handler->Destroy(use.instance);
            use.instance = nullptr;
        }
    }
}

void SceneAnimation::AskReplacement(Use &use, double time, ItemFrame &result) {
    ReplacementQuery query{time, nullptr};
    // The handler tests that its file exists; relative names are the scene folder's.
    const WorkingFolder folder(FolderOf(host_.scene.path));
    use.handler->Evaluate(use.instance, query);
    // Set even when the handler names no file: replaced with an empty replacement means it was
    // asked and gave none. The name is copied into a string, so the result does not hold on to the
    // handler's pointer.
    result.replaced = true;
    result.replacement =
        query.newFilename ? std::optional<std::string>(query.newFilename) : std::nullopt;
}

std::vector<ItemFrame> SceneAnimation::Evaluate(std::int32_t frame) {
    // Cleared before Frame runs, so the handlers start from the scene's motion and not from the
    // results of the frame evaluated last.
    host_.scene.motionOverrides.clear();
    std::vector<ItemFrame> frames = Frame(frame);
    for (const ItemFrame &item : frames) {
        const SceneItem *own = host_.scene.Find(item.item);
        if (!own || own->motionHandlers.empty()) continue;
        MotionKey key;
        key.frame = frame;
        key.position = item.position;
        key.rotation = item.rotationDegrees;
        key.scale = item.scale;
        // Stored only after the whole frame is computed, in degrees, and only for items with
        // motion handlers.
        host_.scene.motionOverrides[item.item] = key;
    }
    return frames;
}

std::vector<ItemFrame> SceneAnimation::Frame(std::int32_t frame) {
    const Scene &scene = host_.scene;
    // Frame 60 at 30 frames per second is 2 s. The host's clock is left at this time for the
    // caller.
    const double time = frame / scene.settings.framesPerSecond;
    host_.time = time;
    std::vector<ItemFrame> frames;
    for (std::int32_t kind : {ItemKindObject, ItemKindLight, ItemKindCamera}) {
        for (const SceneItem &item : scene.Items(kind)) {
            const MotionKey own = scene.OwnMotion(item, time);
            MotionValues values;
            values.position = own.position;
            // In radians, as handlers read and write it, while own.rotation is in degrees.
            values.rotation = scene.Parameter(item.id, ItemParamRotation, time);
            values.scale = own.scale;
            bool rotationSet = false;
            // An item's handlers run in their stored order on the same values, each building on
            // the one before.
            for (const Use &use : motions_) {
                if (use.item != item.id) continue;
                rotationSet |=
                    EvaluateMotion(*use.handler, use.instance, scene, item.id, time, values);
            }
            ItemFrame result;
            result.item = item.id;
            result.name = item.name;
            result.position = values.position;
            result.scale = values.scale;
            // Degrees as the scene gives them, unless a handler turned the item.
            result.rotationDegrees = own.rotation;
            // Converting only when a handler set the rotation spares untouched items a rounding
            // trip through radians. A value of Pi / 2 gives 90.
            if (rotationSet) {
                for (int i = 0; i < 3; ++i)
                    result.rotationDegrees[i] = values.rotation[i] * 180.0 / Pi;
            }
            for (Use &use : replacements_) {
                if (use.item == item.id) AskReplacement(use, time, result);
            }
            frames.push_back(std::move(result));
        }
    }
    return frames;
}
