#include "shaders/orthoview.h"

#include "common/item_lookup.h"
#include "common/memory.h"
#include "common/vector3.h"
#include "module/activation.h"
#include "module/shared_callbacks.h"

namespace {

constexpr char Title[] = "Glimmerkit - OrthoView";
constexpr char AlphaTitle[] = "Glimmerkit - OrthoView with Alpha";

// Callbacks in slot order; both servers share create and copy.

Instance Create() { return NewPlainInstance<RoderOrInstance>(); }

// Casts the sample's ray along its inverted normal and makes the result self-lit; the
// distance to the hit, or nothing when the sample is left as it came.
bool ShadeAlongInvertedNormal(ShadingSample *sample, double &distance) {
    if (!sample->rayTrace) return false;
    const ItemInfoFuncs *items = LookupService<ItemInfoFuncs>(ServiceItemInfo);
    if (!ItemExists(&sample->object, items, ItemKindObject)) return false;
    // Not normalised: the host's ray function takes the normal's own length.
    double direction[3];
    Vector3(sample->normal).Negate().ToArray(direction);
    sample->luminosity = 1.0;
    sample->diffuse = 0.0;
    distance = sample->rayTrace(sample->worldPosition, direction, sample->color);
    return true;
}

void Evaluate(Instance, ShadingSample *sample) {
    double distance;
    ShadeAlongInvertedNormal(sample, distance);
}

void EvaluateAlpha(Instance, ShadingSample *sample) {
    double distance;
    if (ShadeAlongInvertedNormal(sample, distance)) {
        sample->transparency = distance < 0.0 ? 1.0 : 0.0;
    }
}

// As the other projections, and the transparency too.
std::uint32_t FlagsAlpha(Instance) {
    return ColorLuminosityDiffuseAndRays | ShaderFlagTransparency;
}

const char *Description(Instance) { return Title; }
const char *DescriptionAlpha(Instance) { return AlphaTitle; }

ShaderHandler CommonHandler() {
    ShaderHandler handler{};
    handler.create = Create;
    handler.destroy = FreeInstance;
    handler.copy = CopyWholeRecord<RoderOrInstance>;
    handler.load = ReturnNull(handler.load);
    handler.save = ReturnNull(handler.save);
    handler.init = ReturnNull(handler.init);
    handler.cleanup = DoNothing(handler.cleanup);
    handler.newTime = ReturnNull(handler.newTime);
    handler.useItems = ReturnNull(handler.useItems);
    handler.changeID = DoNothing(handler.changeID);
    return handler;
}

}  // namespace

std::int32_t ActivateRoderOrShader(std::int32_t version, HostGlobalFunc global, void *local,
                                   void * /*serverData*/) {
    ShaderHandler handler = CommonHandler();
    handler.evaluate = Evaluate;
    handler.flags = FlagsColorLuminosityDiffuseAndRays;
    handler.description = Description;
    return ActivateHandler(version, global, local, handler);
}

std::int32_t ActivateRoderOrAlphaShader(std::int32_t version, HostGlobalFunc global, void *local,
                                        void * /*serverData*/) {
    ShaderHandler handler = CommonHandler();
    handler.evaluate = EvaluateAlpha;
    handler.flags = FlagsAlpha;
    handler.description = DescriptionAlpha;
    return ActivateHandler(version, global, local, handler);
}
