/*
 * Works out where the scene's items stand at a frame and which file replaces them, by running the
 * handlers attached to them. The constructor makes one loaded instance per attached handler, and
 * Frame then passes an item's values through its motion handlers in turn before asking its
 * replacement handler. The motion handlers reach those values through the GetParam and SetParam
 * callbacks. Replacement uses remember the last query, so the order in which frames are requested
 * affects what their handlers are told.
 */
#include "standin/motion.h"

#include <cmath>

namespace {
constexpr double Pi = 3.141592653589793;

// What a MotionSample's data points at.
struct SampleState {
    // The pointers are borrowed: EvaluateMotion keeps this state on its stack, so it is valid just
    // while the handler's evaluate call runs.
    const Scene *scene;
    ItemId item;
    double time;
    MotionValues *values;
    bool rotationSet;
};

Vec3 *Field(MotionValues &values, std::int32_t code) {
    switch (code) {
        case ItemParamPosition: return &values.position;
        case ItemParamRotation: return &values.rotation;
        case ItemParamScale: return &values.scale;
        // Null marks a parameter that has no working value; GetParam then turns to the scene and
        // SetParam ignores the write.
        default: return nullptr;
    }
}

void GetParam(void *data, std::int32_t code, double time, double value[3]) {
    const SampleState &s = *static_cast<SampleState *>(data);
    Vec3 *field = Field(*s.values, code);
    // At the time being evaluated, a handler sees what was set before it, by itself or an earlier
    // handler. The exact comparison relies on the handler passing back the time from its sample:
    // with 0.4 evaluated, a read at 0.4 gives the working value, while one at 0.36 gives the
    // scene's own.
    const Vec3 v = field && time == s.time ? *field : s.scene->Parameter(s.item, code, time);
    for (int i = 0; i < 3; ++i) value[i] = v[i];
}

void SetParam(void *data, std::int32_t code, const double value[3]) {
    SampleState &s = *static_cast<SampleState *>(data);
    Vec3 *field = Field(*s.values, code);
    if (!field) return;
    *field = {value[0], value[1], value[2]};
    // Recorded even when the value written equals the old one, because Frame chooses its source of
    // degrees by this flag.
    if (code == ItemParamRotation) s.rotationSet = true;
}

}  // namespace

bool EvaluateMotion(const ItemMotionHandler &handler, Instance instance, const Scene &scene,
                    ItemId item, std::int32_t frame, double time, MotionValues &values) {
    SampleState state{&scene, item, time, &values, false};
    const MotionSample sample{&state, item, frame, time, GetParam, SetParam};
    // With a null slot the values stay as they came in and the answer is false.
    if (handler.evaluate) handler.evaluate(instance, &sample);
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
    made.instance = made.handler->Create();
    if (!made.instance) throw HostError(use.server + " could not create an instance");
    // Records are loaded here, once, so the instance is ready before the first Frame call.
    made.handler->Load(made.instance, use.records);
    return made;
}

SceneAnimation::SceneAnimation(const LoadedModule &module, HostContext &host,
                               std::int32_t fixedVersion)
    : host_(host) {
    try {
        for (std::int32_t kind : {ItemKindObject, ItemKindLight, ItemKindCamera}) {
            for (const SceneItem &item : host.scene.Items(kind)) {
                // Uses are stored in the item's own handler order, which is the order Frame
                // applies them in.
                for (const ServerUse &use : item.motionHandlers) {
                    motions_.push_back(
                        MakeUse(module, "ItemMotionHandler", item.id, use, fixedVersion));
                }
                if (item.replacement) {
                    replacements_.push_back(MakeUse(module, "ObjReplacementHandler", item.id,
                                                    *item.replacement, fixedVersion));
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
            if (use.instance) use.handler->Destroy(use.instance);
            // Cleared so that a second pass destroys nothing twice. The handler stays in place, as
            // Destroy has to go through it.
            use.instance = nullptr;
        }
    }
}

void SceneAnimation::AskReplacement(Use &use, std::int32_t frame, double time, ItemFrame &result) {
    ReplacementQuery query{};
    query.objectId = use.item;
    query.currentFrame = use.lastFrame;
    query.newFrame = frame;
    query.currentTime = use.lastTime;
    query.newTime = time;
    // Null until the handler has named a file for this use.
    query.currentFilename = use.lastFile ? use.lastFile->c_str() : nullptr;
    query.newFilename = nullptr;
    if (use.handler->replacement.evaluate) use.handler->replacement.evaluate(use.instance, &query);
    use.lastFrame = frame;
    use.lastTime = time;
    // When no file is named, the earlier one is kept for the next query, yet this frame's result
    // has no replacement. If frame 0 names "a" and frame 1 names nothing, frame 2 is still told
    // "a".
    if (query.newFilename) use.lastFile = std::string(query.newFilename);
    result.replaced = true;
    result.replacement =
        query.newFilename ? std::optional<std::string>(query.newFilename) : std::nullopt;
}

std::vector<ItemFrame> SceneAnimation::Frame(std::int32_t frame) {
    const Scene &scene = host_.scene;
    const double time = frame / scene.settings.framesPerSecond;
    // Set before the handlers run, so that the shared host context already holds this frame's
    // time.
    host_.time = time;
    std::vector<ItemFrame> frames;
    for (std::int32_t kind : {ItemKindObject, ItemKindLight, ItemKindCamera}) {
        for (const SceneItem &item : scene.Items(kind)) {
            const MotionKey own = scene.OwnMotion(item, time);
            MotionValues values;
            values.position = own.position;
            values.rotation = scene.Parameter(item.id, ItemParamRotation, time);
            values.scale = own.scale;
            bool rotationSet = false;
            for (const Use &use : motions_) {
                if (use.item != item.id) continue;
                // The |= evaluates its right side even when the flag is already true; a
                // short-circuiting || would skip the handlers after the first one that turns the
                // item.
                rotationSet |= EvaluateMotion(use.handler->motion, use.instance, scene, item.id,
                                              frame, time, values);
            }
            ItemFrame result;
            result.item = item.id;
            result.name = item.name;
            result.position = values.position;
            result.scale = values.scale;
            // Degrees as the scene gives them, unless a handler turned the item.
            result.rotationDegrees = own.rotation;
            if (rotationSet) {
                // The working rotation is in radians, so Pi / 2 becomes 90. Without a handler's
                // rotation the scene's degrees are kept, free of rounding from a conversion there
                // and back.
                for (int i = 0; i < 3; ++i)
                    result.rotationDegrees[i] = values.rotation[i] * 180.0 / Pi;
            }
            // Asked after the motion handlers, and without effect on the position, rotation or
            // scale already in the result.
            for (Use &use : replacements_) {
                if (use.item == item.id) AskReplacement(use, frame, time, result);
            }
            frames.push_back(std::move(result));
        }
    }
    return frames;
}
