#include "shaders/fresnel.h"

#include <cmath>

#include "common/memory.h"
#include "common/panel_controls.h"
#include "common/record_io.h"
#include "module/activation.h"
#include "module/shared_callbacks.h"

namespace {

constexpr char Title[] = "Glimmerkit - Fresnel shader";
constexpr std::int32_t RecordSize = 128;

FresnelInstance *AsFresnel(Instance instance) { return static_cast<FresnelInstance *>(instance); }

// The sample field the channel index selects (any index above 4 acts as diffuse).
double &ChannelField(ShadingSample *sample, std::uint16_t channel) {
    switch (channel) {
        case 1: return sample->luminosity;
        case 2: return sample->specular;
        case 3: return sample->transparency;
        case 4: return sample->mirror;
        default: return sample->diffuse;
    }
}

// v weighted by w against the surface's own value; w above 1 keeps v, below 0 gives orig.
double WeightedMix(double v, double w, float orig) {
    if (w > 1.0) return v;
    if (w < 0.0) return orig;
    return w * v + (1.0 - w) * orig;
}

// Callbacks in slot order.

Instance Create() { return NewPlainInstance<FresnelInstance>(); }

const char *Load(Instance instance, const SceneReader *reader) {
    FresnelInstance *f = AsFresnel(instance);
    char line[RecordSize];
    ReadRecord(reader, line, RecordSize);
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

const char *Init(Instance instance) {
    FresnelInstance *f = AsFresnel(instance);
    f->glancingValue *= 0.01;
    f->normalValue *= 0.01;
    f->contrast *= 0.01;
    f->bias *= 0.01;
    f->effect *= 0.01f;
    if (f->contrast < -1.0) f->contrast = -1.0;
    if (f->contrast > 1.0) f->contrast = 1.0;
    f->valueRange = f->normalValue - f->glancingValue;
    return nullptr;
}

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
    double &field = ChannelField(sample, f->channel);
    const float orig = static_cast<float>(field);

    // Channel value from the incidence cosine.
    double v = f->glancingValue + f->valueRange * sample->cosine + f->bias;

    // Contrast around 0.5, with the factor in single precision.
    if (f->contrast != 0.0) {
        float k = static_cast<float>(f->contrast);
        if (k < -1.0f) k = -1.0f;
        if (k > 0.99999f) k = 0.99999f;
        if (k < 0.0f) {
            v = (v - 0.5) * (1.0 + k) + 0.5;
        } else {
            v = (v - 0.5) / (1.0 - k) + 0.5;
        }
    }

    // Surface blend, weighted by the value itself.
    switch (f->blendMode) {
        case 1: v = WeightedMix(v, static_cast<float>(1.0 - v), orig); break;
        case 2: v = WeightedMix(v, v, orig); break;
        case 3: v = WeightedMix(v, std::fabs(v - 0.5), orig); break;
        default: break;
    }

    // Fresnel effect.
    v = WeightedMix(v, f->effect, orig);

    if (f->limitValues) {
        if (v > 1.0) v = 1.0;
        if (v < 0.0) v = 0.0;
    }
    field = v;
}

std::uint32_t Flags(Instance instance) {
    switch (AsFresnel(instance)->channel) {
        case 1: return 4;
        case 2: return 16;
        case 3: return 64;
        case 4: return 32;
        default: return 8;
    }
}

const char *Description(Instance) { return Title; }

// Options panel.

const char *const ChannelChoices[] = {"Diffuse",      "Luminosity",   "Specularity",
                                      "Transparency", "Reflectivity", nullptr};
const char *const BlendChoices[] = {"None", "High values", "Low values", "In-between", nullptr};

void BuildPanel(const PanelServices *panels, PanelId panel, const FresnelInstance &f) {
    auto add = [&](const char *type, const ControlDesc *desc, const char *label) {
        return panels->addControl(panel, type, desc, label);
    };
    SetInteger(add("PopupControl", ChoiceDesc(ChannelChoices), "Channel to effect:"), f.channel);
    SetNumber(add("FloatControl", FloatDesc(), "Fresnel effect (%):"), f.effect);
    SetInteger(add("ChoiceControl", ChoiceDesc(BlendChoices, 1), "Surface blend:"), f.blendMode);
    SetInteger(add("BoolControl", BooleanDesc(), "Limit surface values from 0% to 100%"),
               f.limitValues);
    SetNumber(add("FloatControl", FloatDesc(), "Glancing value (%):"), f.glancingValue);
    SetNumber(add("FloatControl", FloatDesc(), "Normalized value (%):"), f.normalValue);
    SetNumber(add("FloatControl", FloatDesc(), "Contrast (%):"), f.contrast);
    SetNumber(add("FloatControl", FloatDesc(), "Bias (%):"), f.bias);
}

void ReadPanel(const PanelServices *panels, PanelId panel, FresnelInstance &f) {
    ControlWalk walk(panels, panel);
    f.channel = static_cast<std::uint16_t>(GetInteger(walk.Next()));
    f.effect = static_cast<float>(GetNumber(walk.Next()));
    f.blendMode = static_cast<std::uint16_t>(GetInteger(walk.Next()));
    f.limitValues = GetInteger(walk.Next()) != 0 ? 1 : 0;
    f.glancingValue = GetNumber(walk.Next());
    f.normalValue = GetNumber(walk.Next());
    f.contrast = GetNumber(walk.Next());
    f.bias = GetNumber(walk.Next());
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
    handler.newTime = ReturnNull(handler.newTime);
    handler.evaluate = Evaluate;
    handler.flags = Flags;
    handler.description = Description;
    handler.useItems = ReturnNull(handler.useItems);
    handler.changeID = DoNothing(handler.changeID);
    return ActivateHandler(version, global, local, handler);
}

std::int32_t ActivateFresnelInterface(std::int32_t /*version*/, HostGlobalFunc global,
                                      void *local, void * /*serverData*/) {
    FresnelInstance *f = AsFresnel(local);
    return RunInterfacePanel(
        global, Title,
        [&](const PanelServices *panels, PanelId panel) { BuildPanel(panels, panel, *f); },
        [&](const PanelServices *panels, PanelId panel) { ReadPanel(panels, panel, *f); });
}
