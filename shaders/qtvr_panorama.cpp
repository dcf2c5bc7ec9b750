/*
 * Replaces a surface's shading with what a ray from the camera sees, choosing the ray's direction
 * from the sample's pixel position so that the frame spans the full sphere. Init turns the frame
 * size into degrees per pixel, NewTime fetches the camera position for the current time, and
 * Evaluate combines both for a sample. The instance holds nothing but these derived values, so
 * both callbacks must have run before its rays are meaningful.
 */
#include "shaders/qtvr_panorama.h"

#include "common/item_lookup.h"
#include "common/memory.h"
#include "common/vector3.h"
#include "module/activation.h"
#include "module/shared_callbacks.h"

namespace {

constexpr char Title[] = "Glimmerkit - QTVR Panorama";

QTVRInstance *AsQTVR(Instance instance) { return static_cast<QTVRInstance *>(instance); }

const ItemInfoFuncs *Items() { return LookupService<ItemInfoFuncs>(ServiceItemInfo); }

// Callbacks in slot order.

Instance Create() { return NewPlainInstance<QTVRInstance>(); }

// A missing scene service counts as a size of 0. A frame of 1440 x 720 gives 0.25 degrees per
// pixel both ways.
const char *Init(Instance instance) {
    QTVRInstance *q = AsQTVR(instance);
    const SceneInfoRecord *scene = LookupService<SceneInfoRecord>(ServiceSceneInfo);
    q->imageWidth = scene ? scene->frameWidth : 0;
    q->imageHeight = scene ? scene->frameHeight : 0;
    // An image without size has no steps; evaluate then leaves every sample alone.
    if (q->imageWidth <= 0 || q->imageHeight <= 0) {
        q->degreesPerPixelX = q->degreesPerPixelY = 0.0f;
        return nullptr;
    }
    q->degreesPerPixelX = 360.0f / static_cast<float>(q->imageWidth);
    q->degreesPerPixelY = 180.0f / static_cast<float>(q->imageHeight);
    return nullptr;
}

const char *NewTime(Instance instance, std::int32_t /*frame*/, double time) {
    QTVRInstance *q = AsQTVR(instance);
    const ItemInfoFuncs *items = Items();
    if (!items) return nullptr;
    // A scene without a camera keeps the last position.
    const ItemId camera = items->first(ItemKindCamera, 0);
    // Takes the first camera that the host lists; an id of 0 means there is none.
    if (camera != 0) items->param(camera, ItemParamWorldPosition, time, q->cameraPosition);
    return nullptr;
}

void Evaluate(Instance instance, ShadingSample *sample) {
    const QTVRInstance &q = *AsQTVR(instance);
    if (!sample->rayTrace) return;
    if (!ItemExists(&sample->object, Items(), ItemKindObject)) return;
    if (q.imageWidth <= 0 || q.imageHeight <= 0) return;

    // Row to elevation, column to heading; the products in single precision.
    const float rows = static_cast<float>(std::int64_t{q.imageHeight} - sample->pixelY);
    const float columns = static_cast<float>(sample->pixelX);
    Vector3 direction(0.0, 0.0, 1.0);
    direction.RotateX(static_cast<double>(rows * q.degreesPerPixelY) + 90.0);
    // The heading must follow the tilt: turning about Y keeps the elevation, so a pixel row stays
    // at one height all the way round.
    direction.RotateY(columns * q.degreesPerPixelX);

    // Full luminosity without diffuse shading shows the traced colour as it is, unaffected by the
    // scene's lights.
    sample->luminosity = 1.0;
    sample->diffuse = 0.0;
    double d[3];
    direction.ToArray(d);
    sample->rayTrace(q.cameraPosition, d, sample->color);
}

const char *Description(Instance) { return Title; }

}  // namespace

std::int32_t ActivateQTVRPanoramaShader(std::int32_t version, HostGlobalFunc global, void *local,
                                        void * /*serverData*/) {
    ShaderHandler handler{};
    handler.create = Create;
    handler.destroy = FreeInstance;
    handler.copy = CopyWholeRecord<QTVRInstance>;
    // There are no settings to store, since Init and NewTime work out all the fields again.
    handler.load = ReturnNull(handler.load);
    handler.save = ReturnNull(handler.save);
    handler.init = Init;
    handler.cleanup = DoNothing(handler.cleanup);
    handler.newTime = NewTime;
    handler.evaluate = Evaluate;
    handler.flags = FlagsColorLuminosityDiffuseAndRays;
    handler.description = Description;
    handler.useItems = ReturnNull(handler.useItems);
    handler.changeID = DoNothing(handler.changeID);
    return ActivateHandler(version, global, local, handler);
}
