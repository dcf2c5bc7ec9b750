/*
 * Runs three modal-style measuring panels that show the X, Y and Z differences and the
 * straight-line distance between two scene items at a chosen frame. Each exported activation
 * function picks a Measure, which fixes at compile time the labels, the state slot and the
 * callbacks that RunMeasure uses. RunMeasure fills the state, builds the panel and opens it; while
 * it is open, the callbacks call Update, which reads the controls back and writes the readouts.
 * The state must hold the host function and panel services before a callback arrives, because
 * Update looks everything up through it.
 */
#include "tools/distance.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/panel_controls.h"
#include "module/activation.h"
#include "module/global.h"

namespace {

// The enumerator values index both the kinds table and the states array, so a new measure needs an
// entry in each, in the same order.
enum class Measure { Objects, Camera, Light };

// What tells the three commands apart.
struct MeasureKind {
    const char *title;
    const char *firstList;
    // Applies to the first list only; a second list, where there is one, offers objects in every
    // case.
    std::int32_t firstKind;
    const char *secondList;  // null: the scene's first camera
    const char *readouts[3];
};

const MeasureKind &KindOf(Measure measure) {
    static const MeasureKind kinds[] = {
        {"Glimmerkit - Distance measurer",
         "First object:",
         ItemKindObject,
         "Second object:",
         {"Delta X (ob1 - ob2):", "Delta Y (ob1 - ob2):", "Delta Z (ob1 - ob2):"}},
        {"Glimmerkit - Object-Camera Distance",
         "Object:",
         ItemKindObject,
         nullptr,
         {"Delta X (ob1 - camera):", "Delta Y (ob1 - camera):", "Delta Z (ob1 - camera):"}},
        {"Glimmerkit - Light-Object Distance",
         "Light:",
         ItemKindLight,
         "Object:",
         {"Delta X (light - object):", "Delta Y (light - object):", "Delta Z (light - object):"}},
    };
    return kinds[static_cast<int>(measure)];
}

// Each command's own module-wide state, for its panel callbacks.
struct MeasureState {
    HostGlobalFunc global = nullptr;
    const PanelServices *panels = nullptr;
    PanelId panel = nullptr;
    // Zero stands for no item, and Update stops when either one is zero.
    ItemId first = 0, second = 0;
};

MeasureState states[3];

MeasureState &StateOf(Measure measure) { return states[static_cast<int>(measure)]; }

// Recomputes the four readouts from the chosen items and frame; nothing is chosen, nothing
// changes.
void Update(Measure measure, PanelId panel) {
    MeasureState &state = StateOf(measure);
    const auto *scene = LookupService<SceneInfoRecord>(state.global, ServiceSceneInfo);
    const auto *items = LookupService<ItemInfoFuncs>(state.global, ServiceItemInfo);
    if (!scene || !items || !state.panels || !panel) return;

    // Controls are fetched by position, so the reads and writes below must follow the order in
    // which RunMeasure adds them: first list, second list if any, slider, three deltas, distance.
    ControlWalk walk(state.panels, panel);
    state.first = static_cast<ItemId>(GetInteger(walk.Next()));
    if (state.first == 0) return;
    if (KindOf(measure).secondList) {
        state.second = static_cast<ItemId>(GetInteger(walk.Next()));
    } else {
        // No control is consumed here, since the camera panel has no second list; the next one in
        // the walk is still the slider.
        state.second = items->first(ItemKindCamera, 0);
    }
    if (state.second == 0) return;

    const std::int32_t frame = GetInteger(walk.Next());
    // Turns the frame into seconds: frame 60 at 30 frames per second gives 2.
    const double time = frame / scene->framesPerSecond;
    double a[3], b[3];
    items->param(state.first, ItemParamWorldPosition, time, a);
    items->param(state.second, ItemParamWorldPosition, time, b);
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    // World positions (3, 4, 0) and (0, 0, 0) give deltas 3, 4, 0 and a distance of 5.
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    for (double value : {dx, dy, dz, d}) SetNumber(walk.Next(), value);
}

// The callbacks of one command's panel.
template <Measure M>
struct Callbacks {
    static void Draw(PanelId panel, void *, std::int32_t) { Update(M, panel); }
    static void Second(PanelId panel, void *) { Update(M, panel); }
    // This callback receives a control rather than a panel, so the panel comes from the stored
    // state.
    static void SliderMoved(PanelControl *, void *) { Update(M, StateOf(M).panel); }
};

template <typename Function>
void (*AsCallback(Function function))(void) {
    // The cast only erases the type for registration; the function must be called with its real
    // signature.
    return reinterpret_cast<void (*)(void)>(function);
}

template <Measure M>
std::int32_t RunMeasure(HostGlobalFunc global) {
    MeasureState &state = StateOf(M);
    const MeasureKind &kind = KindOf(M);
    StoreModuleGlobal(global);
    // Clears the panel and items left by an earlier run of the same command.
    state = MeasureState{};
    state.global = global;
    const auto *scene = LookupService<SceneInfoRecord>(global, ServiceSceneInfo);

    PanelHosts hosts;
    const std::int32_t status = RequirePanelHosts(global, hosts);
    if (status != StatusOk) return status;
    // The slider's range and the frame times come from the scene.
    if (!scene) return StatusServiceMissing;
    const PanelServices *panels = hosts.panels;
    state.panels = panels;

    PanelId panel = panels->create(kind.title, nullptr);
    // Nothing has been created at this point, so there is nothing to destroy, and the command
    // still reports success.
    if (!panel) return StatusOk;
    state.panel = panel;
    panels->addControl(panel, ControlTypeItemList, ItemListDesc(global, kind.firstKind),
                       kind.firstList);
    if (kind.secondList) {
        panels->addControl(panel, ControlTypeItemList, ItemListDesc(global, ItemKindObject),
                           kind.secondList);
    }
    // One frame past the last, kept within 32 bits.
    const std::int32_t lastPlusOne = static_cast<std::int32_t>(std::min<std::int64_t>(
        std::int64_t{scene->lastFrame} + 1, std::numeric_limits<std::int32_t>::max()));
    PanelControl *slider = panels->addControl(
        panel, ControlTypeSlider, SliderDesc(150, scene->firstFrame, lastPlusOne), "Frame ");
    SetControlCallback(slider, ControlEventCallback, AsCallback(&Callbacks<M>::SliderMoved));
    for (const char *label : kind.readouts)
        panels->addControl(panel, ControlTypeFloat, FloatDesc(), label);
    panels->addControl(panel, ControlTypeFloat, FloatDesc(), "Absolute distance:");

    SetPanelCallback(panels, panel, PanelDrawCallback, AsCallback(&Callbacks<M>::Draw));
    SetPanelCallback(panels, panel, PanelSecondCallback, AsCallback(&Callbacks<M>::Second));
    panels->open(panel, PanelOpenBlocking);
    panels->destroy(panel);
    // Update returns early on a null panel, so the destroyed one is not reached through the state.
    state.panel = nullptr;
    return StatusOk;
}

}  // namespace

std::int32_t ActivateObjectDistance(std::int32_t /*version*/, HostGlobalFunc global,
                                    void * /*local*/, void * /*serverData*/) {
    return RunMeasure<Measure::Objects>(global);
}

std::int32_t ActivateCameraDistance(std::int32_t /*version*/, HostGlobalFunc global,
                                    void * /*local*/, void * /*serverData*/) {
    return RunMeasure<Measure::Camera>(global);
}

std::int32_t ActivateLightDistance(std::int32_t /*version*/, HostGlobalFunc global,
                                   void * /*local*/, void * /*serverData*/) {
    return RunMeasure<Measure::Light>(global);
}
