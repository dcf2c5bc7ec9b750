/*
 * Replaces one surface channel with a value that runs linearly with the incidence cosine, from the
 * glancing value at 0 to the normal value at 1, plus a bias. The panel edits the settings in
 * percent; Init turns them into fractions and derives the range Evaluate needs, and Cleanup turns
 * them back. Evaluate then applies contrast, surface blend, effect strength and limits, in that
 * order. One channel table serves the popup, Evaluate and Flags, so the flag reported to the host
 * matches the field written.
 */
#include "shaders/fresnel.h"

#include <cmath>

#include "common/memory.h"
#include "common/panel_controls.h"
#include "common/record_io.h"
#include "common/sample_channel.h"
#include "module/activation.h"
#include "module/shared_callbacks.h"

namespace {

constexpr char Title[] = "Glimmerkit - Fresnel shader";
constexpr std::int32_t RecordSize = 128;

FresnelInstance *AsFresnel(Instance instance) { return static_cast<FresnelInstance *>(instance); }

// The channels in popup order; any index past them acts as diffuse.
constexpr SampleChannel Channels[] = {
    {"Diffuse", &ShadingSample::diffuse, ShaderFlagDiffuse},
    {"Luminosity", &ShadingSample::luminosity, ShaderFlagLuminosity},
    {"Specularity", &ShadingSample::specular, ShaderFlagSpecular},
    {"Transparency", &ShadingSample::transparency, ShaderFlagTransparency},
    {"Reflectivity", &ShadingSample::mirror, ShaderFlagMirror},
};
constexpr auto ChannelChoices = ChoicesOf(Channels);

// v weighted by w against the surface's own value; w above 1 keeps v, below 0 gives orig.
double WeightedMix(double v, double w, float orig) {
    if (w > 1.0) return v;
    if (w < 0.0) return orig;
    // With v 0.8, w 0.25 and orig 0.4 this gives 0.2 + 0.3 = 0.5.
    return w * v + (1.0 - w) * orig;
}

// Callbacks in slot order.

Instance Create() { return NewPlainInstance<FresnelInstance>(); }

const char *Load(Instance instance, const SceneReader *reader) {
    FresnelInstance *f = AsFresnel(instance);
    char line[RecordSize];
    ReadRecord(reader, line, RecordSize);
    // The fields are read in the order Save writes them. blendMode comes before channel here, the
    // reverse of the struct, so changing one side alone would swap the two.
    FieldReader(line)
        .Double(f->glancingValue)
        .Double(f->normalValue)
        .Double(f->contrast)
        .Double(f->bias)
        .Double(f->valueRange)
        .Unsigned16(f->blendMode)
        .Unsigned16(f->channel)
        .Flag32(f->limitValues)
        .Float(f->effect);
    return nullptr;
}

const char *Save(Instance instance, const SceneWriter *writer) {
    const FresnelInstance *f = AsFresnel(instance);
    RecordText record(RecordSize);
    record.Number(f->glancingValue).Space().Number(f->normalValue).Space();
    record.Number(f->contrast).Space().Number(f->bias).Space().Number(f->valueRange).Space();
    record.Unsigned(f->blendMode).Space().Unsigned(f->channel).Space();
    record.Unsigned(f->limitValues ? 1 : 0).Space().Number(f->effect);
    record.WriteTo(writer);
    return nullptr;
}

// Each Init needs a Cleanup before the next one: a second scaling in a row would turn 100 percent
// into 0.01 instead of 1.
const char *Init(Instance instance) {
    FresnelInstance *f = AsFresnel(instance);
    f->glancingValue *= 0.01;
    f->normalValue *= 0.01;
    f->contrast *= 0.01;
    f->bias *= 0.01;
    f->effect *= 0.01f;
    // The clamped contrast is what Cleanup scales back, so a setting of 150 percent returns as
    // 100.
    if (f->contrast < -1.0) f->contrast = -1.0;
    if (f->contrast > 1.0) f->contrast = 1.0;
    // Derived after the scaling, so the range is a fraction like its two ends; the value Load read
    // is overwritten.
    f->valueRange = f->normalValue - f->glancingValue;
    return nullptr;
}

// Undoes Init's scaling. valueRange is left as a fraction, since the next Init computes it afresh.
void Cleanup(Instance instance) {
    FresnelInstance *f = AsFresnel(instance);
    f->glancingValue *= 100.0;
    f->normalValue *= 100.0;
    f->contrast *= 100.0;
    f->bias *= 100.0;
    f->effect *= 100.0f;
}

void Evaluate(Instance instance, ShadingSample *sample) {
    const FresnelInstance *f = AsFresnel(instance);
    double &field = sample->*ChannelAt(Channels, f->channel).field;
    // The surface's own value has to be taken before the field is overwritten, as the blend and
    // the effect both mix with it.
    const float orig = static_cast<float>(field);

    // Channel value from the incidence cosine.
    double v = f->glancingValue + f->valueRange * sample->cosine + f->bias;

    // Contrast around 0.5, with the factor in single precision.
    if (f->contrast != 0.0) {
        float k = static_cast<float>(f->contrast);
        if (k < -1.0f) k = -1.0f;
        // Keeps the divisor below from reaching zero; full contrast becomes a gain of about
        // 100000, close to a hard step at 0.5.
        if (k > 0.99999f) k = 0.99999f;
        if (k < 0.0f) {
            // Negative contrast pulls values towards 0.5: with k -0.5, 0.6 becomes 0.55, and with
            // k -1 every value becomes 0.5.
            v = (v - 0.5) * (1.0 + k) + 0.5;
        } else {
            // Positive contrast pushes values away from 0.5: with k 0.5, 0.6 becomes 0.7.
            v = (v - 0.5) / (1.0 - k) + 0.5;
        }
    }

    // Surface blend, weighted by the value itself.
    switch (f->blendMode) {
        // The weight falls as v rises, so high values give way to the surface's own: v 0.8 over
        // orig 0.2 gives 0.16 + 0.16 = 0.32.
        case 1: v = WeightedMix(v, static_cast<float>(1.0 - v), orig); break;
        case 2: v = WeightedMix(v, v, orig); break;
        // The weight is 0 at v 0.5 and grows to 0.5 at v 0 or 1, so middling values give way most.
        case 3: v = WeightedMix(v, std::fabs(v - 0.5), orig); break;
        default: break;
    }

    // Fresnel effect.
    v = WeightedMix(v, f->effect, orig);

    // Limiting comes last, so it also bounds what the surface's own value contributed.
    if (f->limitValues) {
        if (v > 1.0) v = 1.0;
        if (v < 0.0) v = 0.0;
    }
    field = v;
}

std::uint32_t Flags(Instance instance) {
    return ChannelAt(Channels, AsFresnel(instance)->channel).flag;
}

const char *Description(Instance) { return Title; }

// Options panel.

const char *const BlendChoices[] = {"None", "High values", "Low values", "In-between", nullptr};

void BuildPanel(const PanelServices *panels, PanelId panel, const FresnelInstance &f) {
    PanelBuilder add(panels, panel);
    add.Popup("Channel to effect:", ChannelChoices.texts, f.channel);
    add.Number("Fresnel effect (%):", f.effect);
    add.Choice("Surface blend:", BlendChoices, f.blendMode, 1);
    add.Flag("Limit surface values from 0% to 100%", f.limitValues);
    add.Number("Glancing value (%):", f.glancingValue);
    add.Number("Normalized value (%):", f.normalValue);
    add.Number("Contrast (%):", f.contrast);
    add.Number("Bias (%):", f.bias);
}

// The reads name no control, so they follow the order in which BuildPanel adds them.
void ReadPanel(const PanelServices *panels, PanelId panel, FresnelInstance &f) {
    PanelReader read(panels, panel);
    read.Integer(f.channel);
    read.Number(f.effect);
    read.Integer(f.blendMode);
    read.Flag(f.limitValues);
    read.Number(f.glancingValue);
    read.Number(f.normalValue);
    read.Number(f.contrast);
    read.Number(f.bias);
}

}  // namespace

std::int32_t ActivateFresnelShader(std::int32_t version, HostGlobalFunc global, void *local,
                                   void * /*serverData*/) {
    ShaderHandler handler{};
    handler.create = Create;
    handler.destroy = FreeInstance;
    handler.copy = CopyWholeRecord<FresnelInstance>;
    handler.load = Load;
    handler.save = Save;
    handler.init = Init;
    handler.cleanup = Cleanup;
    // The argument only supplies the slot's type, from which the matching shared callback is
    // chosen.
    handler.newTime = ReturnNull(handler.newTime);
    handler.evaluate = Evaluate;
    handler.flags = Flags;
    handler.description = Description;
    handler.useItems = ReturnNull(handler.useItems);
    handler.changeID = DoNothing(handler.changeID);
    return ActivateHandler(version, global, local, handler);
}

std::int32_t ActivateFresnelInterface(std::int32_t /*version*/, HostGlobalFunc global, void *local,
                                      void * /*serverData*/) {
    FresnelInstance *f = AsFresnel(local);
    return RunInterfacePanel(
        global, Title,
        [&](const PanelServices *panels, PanelId panel) { BuildPanel(panels, panel, *f); },
        [&](const PanelServices *panels, PanelId panel) { ReadPanel(panels, panel, *f); });
}
