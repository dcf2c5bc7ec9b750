/*
 * Works out how much light reaches the front of a sample and fades the surface colour towards a
 * shadow colour as that light gets weaker. FrontLight sums the lights, and Evaluate turns the sum
 * into a blend factor and takes over the lighting from the host. The settings change units over
 * time: Load, Save and the panel use percentages and 0 ... 255, while Evaluate needs the fractions
 * that Init makes and Cleanup turns back. Init and Cleanup must therefore run in strict pairs.
 */
#include "shaders/shadow_blend.h"

#include "common/memory.h"
#include "common/panel_controls.h"
#include "common/random_wave.h"
#include "common/record_io.h"
#include "common/vector3.h"
#include "module/activation.h"
#include "module/shared_callbacks.h"

namespace {

constexpr char Title[] = "Glimmerkit - ShadowBlend";
// Shared by Load's buffer and Save's text, so both keep the same limit.
constexpr std::int32_t RecordSize = 64;

ShadowBlendInstance *AsShadowBlend(Instance instance) {
    return static_cast<ShadowBlendInstance *>(instance);
}

// The sum of the colours of the lights that shine on the front of the sample.
Vector3 FrontLight(const ItemInfoFuncs *items, const ShadingSample *sample) {
    const Vector3 normal = Vector3(sample->normal).Normalized();
    double sum[3] = {0.0, 0.0, 0.0};
    for (ItemId light = items->first(ItemKindLight, 0); light != 0; light = items->next(light)) {
        double direction[3] = {0.0, 0.0, 0.0};
        // Starts at black, so a light for which the host fills in no colour adds nothing to the
        // sum.
        double color[3] = {0.0, 0.0, 0.0};
        sample->illuminate(light, sample->worldPosition, direction, color);
        // Light travelling against the normal arrives on the front.
        if (normal.Dot(Vector3(direction).Normalized()) < 0.0) {
            for (int c = 0; c < 3; ++c) sum[c] += color[c];
        }
    }
    return Vector3(sum);
}

// Callbacks in slot order.

Instance Create() { return NewPlainInstance<ShadowBlendInstance>(); }

// Expects the five numbers in Save's order, in percent and 0 ... 255.
const char *Load(Instance instance, const SceneReader *reader) {
    ShadowBlendInstance *s = AsShadowBlend(instance);
    char line[RecordSize];
    ReadRecord(reader, line, RecordSize);
    FieldReader(line)
        .Float(s->matchingIntensity)
        .Float(s->minimumBrightness)
        .Float(s->shadowColor[0])
        .Float(s->shadowColor[1])
        .Float(s->shadowColor[2]);
    return nullptr;
}

const char *Save(Instance instance, const SceneWriter *writer) {
    const ShadowBlendInstance *s = AsShadowBlend(instance);
    RecordText record(RecordSize);
    // Every number is followed by a space, the last one too.
    record.Number(s->matchingIntensity).Space().Number(s->minimumBrightness).Space();
    for (float channel : s->shadowColor) record.Number(channel).Space();
    record.WriteTo(writer);
    return nullptr;
}

const char *Init(Instance instance) {
    ShadowBlendInstance *s = AsShadowBlend(instance);
    // Evaluate divides by this value, so 0 is replaced by 100 percent. The replacement outlasts
    // the render, as Cleanup scales it back to 100 and not to 0.
    if (s->matchingIntensity == 0.0f) s->matchingIntensity = 100.0f;
    s->matchingIntensity *= 0.01f;
    s->minimumBrightness *= 0.01f;
    // The factor is 1 / 255, so 255 becomes 1. A second Init without a Cleanup between would scale
    // everything twice, taking an intensity of 100 to 1 and then to 0.01.
    for (float &channel : s->shadowColor) channel *= 0.003921569f;
    return nullptr;
}

// Undoes Init's scaling, so that the panel and Save find percentages and 0 ... 255 again.
void Cleanup(Instance instance) {
    ShadowBlendInstance *s = AsShadowBlend(instance);
    s->matchingIntensity *= 100.0f;
    s->minimumBrightness *= 100.0f;
    for (float &channel : s->shadowColor) channel *= 255.0f;
}

// Leaves the sample unchanged when the host offers no illuminate function or no item service.
void Evaluate(Instance instance, ShadingSample *sample) {
    const ShadowBlendInstance &s = *AsShadowBlend(instance);
    if (!sample->illuminate) return;
    const ItemInfoFuncs *items = LookupService<ItemInfoFuncs>(ServiceItemInfo);
    if (!items) return;
    const Vector3 light = FrontLight(items, sample);

    // The shader does the lighting: the host adds none of its own.
    sample->luminosity = 1.0;
    sample->diffuse = 0.0;

    // Share of the matching intensity received, held in single precision.
    const float t = static_cast<float>((light.x + light.y + light.z) * 0.3333333333333333 /
                                           s.matchingIntensity +
                                       s.minimumBrightness);
    for (int c = 0; c < 3; ++c) {
        // Above 1 the surface keeps its own colour and below 0 it takes the pure shadow colour, so
        // the blend never overshoots. With t at 0.85, a channel of 0.8 over a black shadow becomes
        // 0.68.
        if (t > 1.0f) continue;
        const double shadow = s.shadowColor[c];
        sample->color[c] = t < 0.0f ? shadow : sample->color[c] * t + (1.0 - t) * shadow;
    }
}

std::uint32_t Flags(Instance) { return ShaderFlagColor | ShaderFlagLuminosity | ShaderFlagDiffuse; }

const char *Description(Instance) { return Title; }

// Options panel.

void BuildPanel(const PanelServices *panels, PanelId panel, const ShadowBlendInstance &s) {
    PanelBuilder add(panels, panel);
    add.Number("Matching light intensity (%):", s.matchingIntensity);
    add.Number("Minimum shadow brightness (%):", s.minimumBrightness);
    // The control takes whole numbers, which suits the 0 ... 255 range; the fractions held between
    // Init and Cleanup would nearly all truncate to 0.
    add.Color("Shadow color:", TruncateToInt32(s.shadowColor[0]), TruncateToInt32(s.shadowColor[1]),
              TruncateToInt32(s.shadowColor[2]));
}

// Fetches the values in the order in which BuildPanel added the controls.
void ReadPanel(const PanelServices *panels, PanelId panel, ShadowBlendInstance &s) {
    PanelReader read(panels, panel);
    read.Number(s.matchingIntensity);
    read.Number(s.minimumBrightness);
    read.Color(s.shadowColor);
}

}  // namespace

std::int32_t ActivateShadowBlendShader(std::int32_t version, HostGlobalFunc global, void *local,
                                       void * /*serverData*/) {
    // Stored before the version test: this handler keeps the global even when it refuses.
    StoreModuleGlobal(global);
    ShaderHandler handler{};
    handler.create = Create;
    handler.destroy = FreeInstance;
    handler.copy = CopyWholeRecord<ShadowBlendInstance>;
    handler.load = Load;
    handler.save = Save;
    handler.init = Init;
    handler.cleanup = Cleanup;
    handler.newTime = ReturnNull(handler.newTime);
    handler.evaluate = Evaluate;
    handler.flags = Flags;
    handler.description = Description;
    // The useItems and changeID slots are not assigned here, unlike in a handler that fills the
    // whole table, and activation is restricted to version two.
    return ActivateHandler(version, global, local, handler, AcceptedVersions::TwoOnly);
}

// The panel edits the instance directly, and its callbacks refer to a local pointer that lives
// only as long as this call.
std::int32_t ActivateShadowBlendInterface(std::int32_t /*version*/, HostGlobalFunc global,
                                          void *local, void * /*serverData*/) {
    ShadowBlendInstance *s = AsShadowBlend(local);
    return RunInterfacePanel(
        global, Title,
        [&](const PanelServices *panels, PanelId panel) { BuildPanel(panels, panel, *s); },
        [&](const PanelServices *panels, PanelId panel) { ReadPanel(panels, panel, *s); },
        PanelNeeds::PanelsPlainHint);
}
