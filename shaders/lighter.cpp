/*
 * Replaces the host's lighting of a surface sample with its own sum over the scene's lights.
 * Evaluate walks the lights, ChooseRow picks the settings for each by the light's name, and
 * ShadeLight adds diffuse and highlight to an accumulator that ends up in the sample's colour.
 * Settings are in percent and degrees when loaded and saved but in fractions and radians between
 * Init and Cleanup, so Evaluate needs Init to have run. Load and Save pass them through
 * ReadLighterText and LighterText, whose field orders must agree.
 */
#include "shaders/lighter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/item_lookup.h"
#include "common/memory.h"
#include "common/number_format.h"
#include "common/record_io.h"
#include "common/vector3.h"
#include "module/activation.h"
#include "module/global.h"
#include "module/shared_callbacks.h"

namespace {

constexpr char Title[] = "Glimmerkit - Lighter";
constexpr std::size_t RecordSize = 2048;
constexpr double OneOver255 = 0.00392156862745098;
constexpr double OneThird = 0.3333333333333333;
constexpr float Percent = 0.01f;  // exactly 0.009999999776482582

LighterInstance *AsLighter(Instance instance) { return static_cast<LighterInstance *>(instance); }

// ReadRow expects exactly this order. With create's defaults the integers after the five floats
// read "64 0 0 255 255 255 ". The texts come last, each ended by a newline, so a tag may contain
// spaces and an empty one is just an empty line.
void AppendRow(std::string &out, const LightSettings &row) {
    for (const float value :
         {row.phase, row.contrast, row.scale, row.transmittance, row.specular}) {
        out += FormatG(value) + " ";
    }
    // Not in field order: glossiness comes first.
    for (const std::uint32_t value :
         {row.glossiness, row.preventOverBrightness, row.useCustomSpecular}) {
        out += std::to_string(value) + " ";
    }
    for (const std::uint16_t channel : row.customSpecular) out += std::to_string(channel) + " ";
    out.append(row.tag.text, row.tag.Length()).append("\n");
    out.append(row.exclude.text, row.exclude.Length()).append("\n");
}

// A text line, or an empty text once an earlier field has failed.
void ReadTextLine(FieldReader &reader, TextString &text) {
    if (reader.ok()) {
        reader.Line(text);
    } else {
        text = "";
    }
}

// Mirrors AppendRow field by field. SkipOne takes the separator after the last channel; otherwise
// that space would become the first character of the tag and spoil its matching.
void ReadRow(FieldReader &reader, LightSettings &row) {
    reader.Float(row.phase)
        .Float(row.contrast)
        .Float(row.scale)
        .Float(row.transmittance)
        .Float(row.specular)
        .Unsigned32(row.glossiness)
        .Unsigned32(row.preventOverBrightness)
        .Unsigned32(row.useCustomSpecular)
        .Unsigned16(row.customSpecular[0])
        .Unsigned16(row.customSpecular[1])
        .Unsigned16(row.customSpecular[2])
        .SkipOne();  // the space before the tag
    ReadTextLine(reader, row.tag);
    ReadTextLine(reader, row.exclude);
}

// Undoes the unit changes of PrepareLightSettings but not its clamps: a contrast of 150 becomes
// 1.0 in Init and comes back as 100. Glossiness and the colour channels keep their units and need
// no step here.
void RestoreRow(LightSettings &row) {
    row.phase = static_cast<float>(row.phase * 180.0 / 3.141592653589793);
    row.contrast = static_cast<float>(row.contrast * 100.0);
    row.scale = static_cast<float>(row.scale * 100.0);
    row.transmittance = static_cast<float>(row.transmittance * 100.0);
    row.specular = static_cast<float>(row.specular * 100.0);
}

// The row and highlight a light is shaded with; no row when the light is skipped.
struct RowChoice {
    const LightSettings *row = nullptr;
    bool rowHighlight = false;
    bool endWalk = false;
};

// light1 is tried before light2, so a name matching both tags gets light1. With tag "Key" and
// exclusion "Rim", a light named "Key 2" gets the row, while "Key Rim" ends the walk. A row with
// an empty tag selects nothing, so the light falls through to the default row.
RowChoice ChooseRow(const LighterInstance &l, bool objectKnown, const char *name) {
    RowChoice choice;
    // Without a known object, neither tags nor exclusions are looked at.
    if (!objectKnown) {
        choice.row = &l.defaultLight;
        return choice;
    }
    // Contains never finds an empty fragment.
    for (const LightSettings *tagged : {&l.light1, &l.light2}) {
        if (tagged->tag.Contains(name, 0)) {
            if (tagged->exclude.Contains(name, 0)) {
                choice.endWalk = true;
            } else {
                choice.row = tagged;
                choice.rowHighlight = true;
            }
            return choice;
        }
    }
    if (!l.defaultLight.exclude.Contains(name, 0)) choice.row = &l.defaultLight;
    return choice;
}

// The cosine between the normal and the half-way vector; 0 when there is no half-way vector.
double HalfwayCosine(Vector3 &halfway, const Vector3 &normal) {
    const double length = halfway.Length();
    // The two directions cancel out when the light is exactly opposite the viewer, and the
    // division would then be 0 / 0.
    return length == 0.0 ? 0.0 : halfway.Dot(normal) / length;
}

// level x ch ^ exponent; a power without a real value gives no highlight.
double HighlightOf(double ch, const Highlight &highlight) {
    const double chRounded = static_cast<float>(ch);
    double s;
    if (highlight.fromSurface) {
        s = static_cast<double>(static_cast<float>(highlight.level)) *
            std::pow(chRounded, static_cast<double>(static_cast<float>(highlight.exponent)));
    } else {
        s = highlight.level * std::pow(chRounded, highlight.exponent);
    }
    // For example, pow(-0.5, 2.5) is NaN, and adding it once would spoil the whole accumulator.
    return std::isfinite(s) ? s : 0.0;
}

// Callbacks in slot order.

Instance Create() { return NewInstance<LighterInstance>(); }

void Destroy(Instance instance) { DeleteInstance(AsLighter(instance)); }

const char *Copy(Instance source, Instance destination) {
    const LighterInstance *from = AsLighter(source);
    LighterInstance *to = AsLighter(destination);
    to->ambientIntensity = from->ambientIntensity;
    to->useCustomAmbient = from->useCustomAmbient;
    std::copy(std::begin(from->customAmbient), std::end(from->customAmbient), to->customAmbient);
    return nullptr;
}

const char *Load(Instance instance, const SceneReader *reader) {
    char *buffer = static_cast<char *>(AllocateBlock(RecordSize));
    if (!buffer) return nullptr;
    ReadRecord(reader, buffer, static_cast<std::int32_t>(RecordSize));
    ReadLighterText(*AsLighter(instance), buffer);
    std::free(buffer);
    return nullptr;
}

const char *Save(Instance instance, const SceneWriter *writer) {
    char *buffer = static_cast<char *>(AllocateBlock(RecordSize));
    if (!buffer) return nullptr;
    std::memset(buffer, 0, RecordSize);
    const std::string text = LighterText(*AsLighter(instance));
    // The zero fill and the limit of RecordSize - 1 together keep a terminating zero in the
    // record: text of 2048 characters or more is cut to 2047. The whole block is written whatever
    // the length of the text.
    std::memcpy(buffer, text.data(), std::min(text.size(), RecordSize - 1));
    if (writer && writer->write) {
        writer->write(writer->data, buffer, static_cast<std::int32_t>(RecordSize));
    }
    std::free(buffer);
    return nullptr;
}

// Converts in place, so Init and Cleanup must alternate: a second Init in a row would turn a scale
// of 100 % from 1.0 into 0.01.
const char *Init(Instance instance) {
    LighterInstance *l = AsLighter(instance);
    for (LightSettings *row : {&l->defaultLight, &l->light1, &l->light2}) {
        PrepareLightSettings(*row);
    }
    l->ambientIntensity = PrepareAmbientIntensity(l->ambientIntensity);
    return nullptr;
}

void Cleanup(Instance instance) {
    LighterInstance *l = AsLighter(instance);
    for (LightSettings *row : {&l->defaultLight, &l->light1, &l->light2}) RestoreRow(*row);
    l->ambientIntensity = static_cast<float>(l->ambientIntensity * 100.0);
}

const char *NewTime(Instance instance, std::int32_t /*frame*/, double time) {
    AsLighter(instance)->time = time;
    return nullptr;
}

// The sample's own levels and colour are inputs to ShadeLight and to the ambient term, so they are
// overwritten only at the very end. If either service is missing, the sample is left untouched.
void Evaluate(Instance instance, ShadingSample *sample) {
    const LighterInstance *l = AsLighter(instance);
    const auto *items = LookupService<ItemInfoFuncs>(ServiceItemInfo);
    const auto *lights = LookupService<LightInfoFuncs>(ServiceLightInfo);
    if (!items || !lights) return;
    const bool objectKnown = ItemExists(&sample->object, items, ItemKindObject);

    double accumulator[3] = {0.0, 0.0, 0.0};
    Vector3 normal(sample->normal);
    normal.Normalize();
    Vector3 view = Vector3(sample->raySource).Subtract(Vector3(sample->worldPosition));
    view.Normalize();
    const double roughness = sample->roughness;
    // The default row uses this highlight. A roughness of 0.05 gives the exponent 20; zero
    // roughness gives an infinite one, for which pow yields 0 at cosines between -1 and 1 and 1 at
    // exactly 1.
    const Highlight surfaceHighlight{sample->specular,
                                     roughness != 0.0 ? 1.0 / roughness : HUGE_VAL, true};

    // Walk the lights; the next one is fetched before this one is shaded.
    ItemId light = items->first(ItemKindLight, 0);
    while (light != 0) {
        const ItemId next = items->next(light);
        // Each light needs fresh arrays, because ShadeLight may scale lightColor in place.
        double direction[3] = {0.0, 0.0, 0.0}, lightColor[3] = {0.0, 0.0, 0.0};
        if (sample->illuminate) {
            sample->illuminate(light, sample->worldPosition, direction, lightColor);
        }
        const char *name = items->name(light);
        const std::uint32_t flags = lights->flags ? lights->flags(light) : 0;

        Vector3 toward(direction);
        toward.Normalize();
        // The direction runs from the light to the surface, so nl is negative on the lit side.
        // ShadeLight negates it, and the half-way vector is built from the reversed direction.
        const double nl = normal.Dot(toward);
        Vector3 halfway = toward.Negate().Midpoint(view);
        double ch = HalfwayCosine(halfway, normal);
        if (flags & LightFlagNoSpecular) ch = 0.0;
        const double diffuse = (flags & LightFlagNoDiffuse) ? 0.0 : sample->diffuse;

        const RowChoice choice = ChooseRow(*l, objectKnown, name);
        // Leaves only the loop: the lights shaded so far and the ambient term still count.
        if (choice.endWalk) break;
        if (choice.row) {
            const Highlight highlight =
                choice.rowHighlight ? Highlight{choice.row->specular,
                                                static_cast<double>(choice.row->glossiness), false}
                                    : surfaceHighlight;
            ShadeLight(*choice.row, nl, accumulator, sample->color, lightColor, diffuse, ch,
                       highlight);
        }
        light = next;
    }

    // Ambient term, from the diffuse level as the host gave it.
    const double ds = sample->diffuse;
    // A custom channel of 255 with surface colour 1, diffuse 0.8 and intensity 0.25 adds 1 x 1 x
    // 0.8 x 0.25 = 0.2. The intensity applies to the custom colour only; the host's ambient colour
    // is used without it.
    if (l->useCustomAmbient != 0) {
        for (int i = 0; i < 3; ++i) {
            accumulator[i] +=
                (l->customAmbient[i] * OneOver255) * sample->color[i] * ds * l->ambientIntensity;
        }
    } else if (lights->ambient) {
        double ambient[3] = {0.0, 0.0, 0.0};
        lights->ambient(l->time, ambient);
        for (int i = 0; i < 3; ++i) accumulator[i] += ambient[i] * ds * sample->color[i];
    }

    // The lit colour, self-lit so that the host's lighting adds nothing.
    for (int i = 0; i < 3; ++i) {
        sample->color[i] = sample->luminosity * sample->color[i] + accumulator[i];
    }
    sample->luminosity = 1.0;
    sample->diffuse = 0.0;
    sample->specular = 0.0;
}

std::uint32_t Flags(Instance) { return ShaderFlagLuminosity | ShaderFlagDiffuse; }

const char *Description(Instance) { return Title; }

}  // namespace

// Writes the values as they stand, so the text is in percent and degrees only when this is called
// outside a render.
std::string LighterText(const LighterInstance &l) {
    std::string out = std::to_string(l.useCustomAmbient) + " ";
    for (const std::uint16_t channel : l.customAmbient) out += std::to_string(channel) + " ";
    out += FormatG(l.ambientIntensity) + " ";
    // The default row comes last.
    AppendRow(out, l.light1);
    out += " ";
    AppendRow(out, l.light2);
    out += " ";
    AppendRow(out, l.defaultLight);
    return out;
}

// One reader runs through all the rows, so each row starts where the previous one stopped.
void ReadLighterText(LighterInstance &l, const char *text) {
    FieldReader reader(text);
    reader.Unsigned16(l.useCustomAmbient)
        .Unsigned16(l.customAmbient[0])
        .Unsigned16(l.customAmbient[1])
        .Unsigned16(l.customAmbient[2])
        .Float(l.ambientIntensity);
    ReadRow(reader, l.light1);
    ReadRow(reader, l.light2);
    ReadRow(reader, l.defaultLight);
}

// Converts before clamping because the bounds are fractions: a scale of 1500 becomes 15 and is cut
// to 10. Glossiness is only held to its range, so 5 becomes 16. The phase has no limit.
void PrepareLightSettings(LightSettings &row) {
    row.phase = static_cast<float>(row.phase * 3.141592653589793 * 0.005555555555555556);
    row.contrast *= Percent;
    row.scale *= Percent;
    row.transmittance *= Percent;
    row.specular *= Percent;
    row.contrast = std::min(std::max(row.contrast, -1.0f), 1.0f);
    row.scale = std::min(std::max(row.scale, 0.0f), 10.0f);
    row.transmittance = std::min(std::max(row.transmittance, 0.0f), 10.0f);
    row.glossiness = std::min(std::max(row.glossiness, 16u), 1024u);
    for (std::uint16_t &channel : row.customSpecular) {
        channel = std::min<std::uint16_t>(channel, 255);
    }
}

float PrepareAmbientIntensity(float percent) {
    const float fraction = percent * Percent;
    return std::min(std::max(fraction, 0.0f), 1.0f);
}

// Expects a row already converted by PrepareLightSettings. At nl = 0 the angle to the light is 90
// degrees: a phase of -90 degrees makes it 0 and the cosine 1, while +90 degrees makes it 180 and
// the cosine -1, which counts as the back side.
void ShadeLight(const LightSettings &row, double nl, double accumulator[3], const double color[3],
                double lightColor[3], double diffuse, double ch, const Highlight &highlight) {
    // The cosine towards the light, shifted by the phase; nl kept where acos has a value.
    const double c = std::cos(std::acos(std::min(std::max(-nl, -1.0), 1.0)) + row.phase);
    const double s = HighlightOf(ch, highlight);

    // Contrast around 0.5; 100 % acts as the single-precision 0.99999.
    float k = row.contrast;
    if (k < -1.0f) k = -1.0f;
    // A k of 1 would divide by zero below. With k = 0.5 a cosine of 0.75 becomes 0.25 / 0.5 + 0.5
    // = 1.0; with k = -0.5 a cosine of 1 becomes 0.75, and k = -1 flattens all cosines to 0.5.
    if (k > 0.99999f) k = 0.99999f;
    double d = c;
    if (k < 0.0f) {
        d = (c - 0.5) * (static_cast<double>(k) + 1.0) + 0.5;
    } else if (k > 0.0f) {
        d = (c - 0.5) / (1.0 - static_cast<double>(k)) + 0.5;
    }

    // Back side: only through the transmittance, which dims diffuse and highlight alike.
    if (d < 0.0) {
        // Returns before the highlight is added, so a row without transmittance gets neither term
        // from behind.
        if (row.transmittance == 0.0f) return;
        for (int i = 0; i < 3; ++i) lightColor[i] *= row.transmittance;
        d = -d;
    }
    // Contrast can lift d past 1: a cosine of 1 with k = 0.5 gives 1.5. Testing after the sign
    // change caps transmitted light as well.
    if (row.preventOverBrightness && d > 1.0) d = 1.0;

    for (int i = 0; i < 3; ++i) {
        accumulator[i] += d * (row.scale * diffuse) * color[i] * lightColor[i];
    }
    if (row.useCustomSpecular) {
        // The light counts by the mean of its channels, and the row supplies the colour: s = 0.5
        // under a light of 1, 1, 1 adds 0.5 to a channel set to 255.
        const double t =
            s * ((lightColor[0] + lightColor[1] + lightColor[2]) * OneThird) * OneOver255;
        for (int i = 0; i < 3; ++i) accumulator[i] += t * row.customSpecular[i];
    } else {
        for (int i = 0; i < 3; ++i) accumulator[i] += s * lightColor[i];
    }
}

std::int32_t ActivateLighterShader(std::int32_t version, HostGlobalFunc global, void *local,
                                   void * /*serverData*/) {
    // Zero-initialised, so a slot given no function here holds null.
    ShaderHandler handler{};
    handler.create = Create;
    handler.destroy = Destroy;
    handler.copy = Copy;
    handler.load = Load;
    handler.save = Save;
    handler.init = Init;
    handler.cleanup = Cleanup;
    handler.newTime = NewTime;
    handler.evaluate = Evaluate;
    handler.flags = Flags;
    handler.description = Description;
    handler.useItems = ReturnNull(handler.useItems);
    handler.changeID = DoNothing(handler.changeID);
    return ActivateHandler(version, global, local, handler);
}
