#include "shaders/soft_reflections.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#include "common/item_lookup.h"
#include "common/memory.h"
#include "common/panel_controls.h"
#include "common/random_wave.h"
#include "common/record_io.h"
#include "common/vector3.h"
#include "module/activation.h"
#include "module/shared_callbacks.h"

namespace {

constexpr char Title[] = "Glimmerkit - Soft reflections";
constexpr std::int32_t RecordSize = 128;
// Ray counts are averaged as 16-bit numbers: besides the mirror ray at most this many cone rays.
constexpr std::uint32_t MaximumConeRays = 65534;

// The rings and rays per ring that a sample casts: the stored counts, unless their product is
// beyond the bound; then first the rays per ring and then the number of rings are lowered, so
// that the outer ring still lies at the blur angle. The stored counts are never changed.
struct ConeCounts {
    explicit ConeCounts(const SoftReflectionsInstance &s)
        : radialSamples(s.radialSamples), angleSteps(s.angleSteps) {
        if (std::uint32_t{radialSamples} * angleSteps <= MaximumConeRays) return;
        if (radialSamples > MaximumConeRays) radialSamples = MaximumConeRays;
        if (std::uint32_t{radialSamples} * angleSteps > MaximumConeRays) {
            angleSteps = static_cast<std::uint16_t>(MaximumConeRays / radialSamples);
        }
    }

    // The mirror ray and the cone rays.
    std::size_t Rays() const { return std::size_t{radialSamples} * angleSteps + 1; }

    std::uint16_t radialSamples;
    std::uint16_t angleSteps;
};

// The numeric controls' fields begin at this column.
constexpr std::int32_t FieldColumn = 150;

SoftReflectionsInstance *AsSoftReflections(Instance instance) {
    return static_cast<SoftReflectionsInstance *>(instance);
}

// A ray's distance as a falloff sees it: a miss counts as the falloff distance itself.
double ClipDistance(double distance, float falloff) {
    const double limit = falloff;
    if (distance < 0.0) return limit;
    return distance < limit ? distance : limit;
}

// The work arrays of one evaluation in one block: per ray its colour and its two clipped
// distances, plus, when there are several rings of more rays than init tabled, the azimuth
// rotations that every ring repeats. azimuths points at init's table when that covers a ring.
struct RayWork {
    double *colors = nullptr;
    double *reflectivityDistances = nullptr;
    double *transparencyDistances = nullptr;
    const DegreeRotation *azimuths = nullptr;

    RayWork() = default;
    RayWork(const RayWork &) = delete;
    RayWork &operator=(const RayWork &) = delete;
    ~RayWork() { std::free(colors); }

    bool Allocate(const ConeCounts &cone, const SoftReflectionsInstance &s) {
        const std::size_t count = cone.Rays();
        const bool tabled = cone.radialSamples <= s.azimuthCount;
        const std::size_t azimuthCount = cone.angleSteps >= 2 && !tabled ? cone.radialSamples : 0;
        static_assert(sizeof(DegreeRotation) == 3 * sizeof(double), "rotations pack as doubles");
        void *block = AllocateBlock((5 * count + 3 * azimuthCount) * sizeof(double));
        if (!block) return false;
        colors = static_cast<double *>(block);
        reflectivityDistances = colors + 3 * count;
        transparencyDistances = reflectivityDistances + count;
        // A host that leaves a colour unfilled contributes black.
        for (std::size_t i = 0; i < 3 * count; ++i) colors[i] = 0.0;
        if (tabled) azimuths = s.azimuths;
        if (azimuthCount == 0) return true;
        auto *own = reinterpret_cast<DegreeRotation *>(transparencyDistances + count);
        for (std::uint32_t j = 0; j < azimuthCount; ++j) {
            new (&own[j]) DegreeRotation(j * s.radialAngle);
        }
        azimuths = own;
        return true;
    }
};

// Casts ray k from the sample's position and records its colour and clipped distances.
void CastRay(const SoftReflectionsInstance &s, ShadingSample *sample, const double direction[3],
             RayWork &work, std::size_t k) {
    const double distance = sample->rayTrace(sample->worldPosition, direction, &work.colors[3 * k]);
    work.reflectivityDistances[k] = ClipDistance(distance, s.reflectivityFalloff);
    work.transparencyDistances[k] = ClipDistance(distance, s.transparencyFalloff);
}

// The cone rays, ring by ring and ray by ray (the order of the jitter draws): each starts on
// +Z, is tilted, turned to its azimuth, then carried from +Z onto the mirror direction.
void CastConeRays(const SoftReflectionsInstance &s, const ConeCounts &cone, ShadingSample *sample,
                  const Vector3 &mirror, RayWork &work) {
    const DegreeRotation pitchBack(-mirror.Pitch());
    const DegreeRotation heading(mirror.Heading());
    // Init leaves the percentage between 50 and 100; a draw needs at least 1.
    std::int32_t percent = TruncateToInt32(s.jitterPercent);
    if (percent < 1 || percent > 65535) percent = 100;

    double direction[3];
    for (std::uint32_t i = 1; i <= cone.angleSteps; ++i) {
        const double ringTilt = i * s.stepAngle;
        // Unjittered rays of a ring share their tilt (sin 0 and cos 0 cost next to nothing).
        const DegreeRotation sharedTilt(s.jitteredSampling ? 0.0 : ringTilt);
        for (std::uint32_t j = 0; j < cone.radialSamples; ++j) {
            // On +Z; the rotations never read the cached length, so none is worked out.
            Vector3 ray;
            ray.z = 1.0;
            ray.RotateX(
                s.jitteredSampling
                    ? DegreeRotation(ringTilt * JitterFactor(static_cast<std::uint16_t>(percent)))
                    : sharedTilt);
            ray.RotateZ(work.azimuths ? work.azimuths[j] : DegreeRotation(j * s.radialAngle));
            ray.RotateX(pitchBack);
            ray.RotateY(heading);
            ray.ToArray(direction);
            CastRay(s, sample, direction, work, (i - 1) * std::size_t{cone.radialSamples} + j + 1);
        }
    }
}

// The rotations that every ring repeats, worked out once per render with the same
// arguments as a ray would work them out, so each is bit-identical to the ray's own.
void TableAzimuths(SoftReflectionsInstance &s, const ConeCounts &cone) {
    s.azimuthCount = cone.radialSamples <= SoftReflectionsTabledAzimuths ? cone.radialSamples : 0;
    for (std::uint32_t j = 0; j < s.azimuthCount; ++j) {
        s.azimuths[j] = DegreeRotation(j * s.radialAngle);
    }
}

double Mean(const double *values, std::size_t count) {
    double sum = 0.0;
    for (std::size_t k = 0; k < count; ++k) sum += values[k];
    return sum / static_cast<double>(count);
}

double ClampUnit(double value) {
    if (value > 1.0) return 1.0;
    if (value < 0.0) return 0.0;
    return value;
}

// Callbacks in slot order.

Instance Create() { return NewPlainInstance<SoftReflectionsInstance>(); }

const char *Load(Instance instance, const SceneReader *reader) {
    SoftReflectionsInstance *s = AsSoftReflections(instance);
    char line[RecordSize];
    ReadRecord(reader, line, RecordSize);
    FieldReader(line)
        .Float(s->blurAngle)
        .Float(s->reflectivity)
        .Unsigned16(s->radialSamples)
        .Flag16(s->brightnessToReflectivity)
        .Flag16(s->brightnessToTransparency)
        .Flag16(s->traditionalReflectivity)
        .Flag16(s->jitteredSampling)
        .Unsigned16(s->angleSteps)
        .Float(s->reflectivityFalloff)
        .Float(s->transparencyFalloff);
    return nullptr;
}

const char *Save(Instance instance, const SceneWriter *writer) {
    const SoftReflectionsInstance *s = AsSoftReflections(instance);
    RecordText record(RecordSize);
    record.Number(s->blurAngle).Space().Number(s->reflectivity).Space();
    record.Unsigned(s->radialSamples).Space();
    record.Unsigned(s->brightnessToReflectivity ? 1 : 0).Space();
    record.Unsigned(s->brightnessToTransparency ? 1 : 0).Space();
    record.Unsigned(s->traditionalReflectivity ? 1 : 0).Space();
    record.Unsigned(s->jitteredSampling ? 1 : 0).Space();
    record.Unsigned(s->angleSteps).Space();
    record.Number(s->reflectivityFalloff).Space().Number(s->transparencyFalloff);
    record.WriteTo(writer);
    return nullptr;
}

const char *Init(Instance instance) {
    SoftReflectionsInstance *s = AsSoftReflections(instance);
    if (s->reflectivity < 0.0f) s->reflectivity = 0.0f;
    if (s->reflectivity > 100.0f) s->reflectivity = 100.0f;
    if (s->reflectivityFalloff < 0.0f) s->reflectivityFalloff = 0.0f;
    if (s->transparencyFalloff < 0.0f) s->transparencyFalloff = 0.0f;
    if (s->blurAngle < 0.0f) s->blurAngle = 0.0f;
    if (s->blurAngle > 360.0f) s->blurAngle = 360.0f;
    s->reflectivity *= 0.01f;
    s->jitterPercent = 100.0;
    // Derived from the counts that the samples cast.
    const ConeCounts cone(*s);
    if (cone.angleSteps != 0) s->stepAngle = static_cast<double>(s->blurAngle) / cone.angleSteps;
    if (cone.radialSamples != 0) {
        s->radialAngle = 360.0 / cone.radialSamples;
        if (cone.radialSamples >= 2) s->jitterPercent = 100 - (100 / cone.radialSamples);
    }
    TableAzimuths(*s, cone);
    return nullptr;
}

void Cleanup(Instance instance) { AsSoftReflections(instance)->reflectivity *= 100.0f; }

void Evaluate(Instance instance, ShadingSample *sample) {
    const SoftReflectionsInstance &s = *AsSoftReflections(instance);
    if (!sample->rayTrace) return;
    const ItemInfoFuncs *items = LookupService<ItemInfoFuncs>(ServiceItemInfo);
    if (!items || !ItemExists(&sample->object, items, ItemKindObject)) return;
    if (s.reflectivity == 0.0f && sample->mirror == 0.0) return;

    // Mirror direction.
    const Vector3 normal(sample->normal);
    const Vector3 view = Vector3(sample->worldPosition).Subtract(Vector3(sample->raySource));
    const Vector3 mirror = view.Reflect(normal, sample->cosine);

    const ConeCounts cone(s);
    const std::size_t count = cone.Rays();
    RayWork work;
    if (!work.Allocate(cone, s)) return;

    // The mirror ray, then the cone around it.
    double direction[3];
    mirror.ToArray(direction);
    CastRay(s, sample, direction, work, 0);
    if (cone.radialSamples != 0 && cone.angleSteps != 0) {
        CastConeRays(s, cone, sample, mirror, work);
    }

    // Average colour and the distance factors.
    double average[3] = {0.0, 0.0, 0.0};
    for (std::size_t k = 0; k < count; ++k) {
        for (int c = 0; c < 3; ++c) average[c] += work.colors[3 * k + c];
    }
    for (double &channel : average) channel /= static_cast<double>(count);
    const double reflectivityFactor =
        s.reflectivityFalloff == 0.0f
            ? 1.0
            : 1.0 - Mean(work.reflectivityDistances, count) / s.reflectivityFalloff;
    const float transparencyFactor =
        s.transparencyFalloff == 0.0f
            ? 0.0f
            : static_cast<float>(Mean(work.transparencyDistances, count) / s.transparencyFalloff);

    // Strength of the reflection.
    double m = reflectivityFactor * (static_cast<double>(s.reflectivity) + sample->mirror);
    const double brightness = (average[0] + average[1] + average[2]) * 0.3333333333333333;
    if (s.brightnessToReflectivity) m *= brightness;
    m = ClampUnit(m);

    // Transparency, then colour.
    if (s.brightnessToTransparency) sample->transparency += m * (1.0 - brightness);
    sample->transparency = ClampUnit(sample->transparency + m * transparencyFactor);
    for (int c = 0; c < 3; ++c) {
        if (s.traditionalReflectivity) {
            sample->color[c] = sample->color[c] + m * average[c];
        } else {
            sample->color[c] = (1.0 - m) * sample->color[c] + m * average[c];
        }
    }
}

std::uint32_t Flags(Instance instance) {
    const SoftReflectionsInstance *s = AsSoftReflections(instance);
    const std::uint32_t flags = ShaderFlagColor | ShaderFlagCastsRays;
    const bool transparency = s->brightnessToTransparency || s->transparencyFalloff != 0.0f;
    return transparency ? flags | ShaderFlagTransparency : flags;
}

const char *Description(Instance) { return Title; }

// Options panel: the numeric fields line up at one column, the check boxes below them.

void BuildPanel(const PanelServices *panels, PanelId panel, const SoftReflectionsInstance &s) {
    PanelBuilder add(panels, panel);
    add.FieldsAt(FieldColumn);
    add.Number("Reflectivity (%):", s.reflectivity);
    add.Number("Blur angle:", s.blurAngle);
    add.Integer("Radial samples:", s.radialSamples);
    add.Integer("Angle steps:", s.angleSteps);
    add.Number("Reflectivity falloff:", s.reflectivityFalloff);
    add.Number("Transparency falloff:", s.transparencyFalloff);
    add.FieldsAt(0);
    add.Flag("Jittered sampling", s.jitteredSampling);
    add.Flag("Change reflectivity with reflected brightness", s.brightnessToReflectivity);
    add.Flag("Change transparency with reflected brightness", s.brightnessToTransparency);
    add.Flag("Use traditional Lightwave reflectivity", s.traditionalReflectivity);
}

void ReadPanel(const PanelServices *panels, PanelId panel, SoftReflectionsInstance &s) {
    PanelReader read(panels, panel);
    read.Number(s.reflectivity);
    read.Number(s.blurAngle);
    read.Integer(s.radialSamples);
    read.Integer(s.angleSteps);
    read.Number(s.reflectivityFalloff);
    read.Number(s.transparencyFalloff);
    read.Flag(s.jitteredSampling);
    read.Flag(s.brightnessToReflectivity);
    read.Flag(s.brightnessToTransparency);
    read.Flag(s.traditionalReflectivity);
}

}  // namespace

std::int32_t ActivateSoftReflectionsShader(std::int32_t version, HostGlobalFunc global, void *local,
                                           void * /*serverData*/) {
    ShaderHandler handler{};
    handler.create = Create;
    handler.destroy = FreeInstance;
    handler.copy = CopyWholeRecord<SoftReflectionsInstance>;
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

std::int32_t ActivateSoftReflectionsInterface(std::int32_t /*version*/, HostGlobalFunc global,
                                              void *local, void * /*serverData*/) {
    SoftReflectionsInstance *s = AsSoftReflections(local);
    return RunInterfacePanel(
        global, Title,
        [&](const PanelServices *panels, PanelId panel) { BuildPanel(panels, panel, *s); },
        [&](const PanelServices *panels, PanelId panel) { ReadPanel(panels, panel, *s); });
}
