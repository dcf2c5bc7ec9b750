#include "filters/video_noise.h"

#include "common/control_object.h"
#include "common/filter_rows.h"
#include "common/item_lookup.h"
#include "common/memory.h"
#include "common/panel_controls.h"
#include "common/record_io.h"
#include "module/activation.h"
#include "module/shared_callbacks.h"

namespace {

constexpr char Title[] = "Glimmerkit - Video Noise";
constexpr std::int32_t NumberLineSize = 64;
constexpr std::int32_t ReadLineSize = 255;

// Kept per thread, as the host's C library keeps its generator.
thread_local std::uint32_t noiseState = 1;

VideoNoiseInstance *AsVideoNoise(Instance instance) {
    return static_cast<VideoNoiseInstance *>(instance);
}

// The generator's next draw from state.
std::uint32_t NextDraw(std::uint32_t &state) {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFFu;
}

// The thread's generator held in a local for one frame and handed back at its end: from a
// loaded module every access to a thread-local word is a library call.
class FrameDraws {
public:
    FrameDraws() : state(noiseState) {}
    ~FrameDraws() { noiseState = state; }
    FrameDraws(const FrameDraws &) = delete;
    FrameDraws &operator=(const FrameDraws &) = delete;

    std::uint32_t state;
};

// The mix of a noise level n with a channel value c at a strength s: above 1 all noise, below
// 0 none, and otherwise n x s + c x (1 - s) in 64-bit, stored as a byte. Both products are
// kept by byte value, so a mix is a sum of two entries: the very products and sum the blend
// works out. The coloured noise takes the strength narrowed to single precision; the blend
// itself is 64-bit.
class Mixer {
public:
    Mixer(double s, bool colored) {
        const double strength = colored ? static_cast<double>(static_cast<float>(s)) : s;
        for (int i = 0; i < 256; ++i) {
            if (strength > 1.0) {
                noise_[i] = i;
                channel_[i] = 0.0;
            } else if (strength < 0.0) {
                noise_[i] = 0.0;
                channel_[i] = i;
            } else {
                noise_[i] = i * strength;
                channel_[i] = i * (1.0 - strength);
            }
        }
    }

    std::uint8_t operator()(std::uint8_t n, std::uint8_t c) const {
        return static_cast<std::uint8_t>(noise_[n] + channel_[c]);
    }

private:
    double noise_[256], channel_[256];
};

// One row's noise, pixel by pixel: the frame's generator state is taken in for the row and
// handed back at its end. Held in the row's own object, the state stays in a register across
// the host's calls between pixels, rather than going through memory for every draw.
class RowNoise {
public:
    RowNoise(FrameDraws &draws, const Mixer &mix, bool colored)
        : draws_(draws), mix_(mix), colored_(colored), state_(draws.state) {}
    ~RowNoise() { draws_.state = state_; }
    RowNoise(const RowNoise &) = delete;
    RowNoise &operator=(const RowNoise &) = delete;

    // The draws happen whatever the strength: three per pixel coloured, one grey.
    void operator()(std::int32_t, std::uint8_t rgb[3]) {
        if (colored_) {
            const std::uint8_t r = Level(), g = Level(), b = Level();
            rgb[0] = mix_(r, rgb[0]);
            rgb[1] = mix_(g, rgb[1]);
            rgb[2] = mix_(b, rgb[2]);
        } else {
            const std::uint8_t n = Level();
            rgb[0] = mix_(n, rgb[0]);
            rgb[1] = mix_(n, rgb[1]);
            rgb[2] = mix_(n, rgb[2]);
        }
    }

private:
    // A noise level: the low 8 bits of a draw.
    std::uint8_t Level() { return static_cast<std::uint8_t>(NextDraw(state_) & 0xFF); }

    FrameDraws &draws_;
    const Mixer &mix_;
    bool colored_;
    std::uint32_t state_;
};

// Callbacks in slot order.

Instance Create() { return NewInstance<VideoNoiseInstance>(); }

void Destroy(Instance instance) { DeleteInstance(AsVideoNoise(instance)); }

const char *Copy(Instance source, Instance destination) {
    const VideoNoiseInstance *from = AsVideoNoise(source);
    VideoNoiseInstance *to = AsVideoNoise(destination);
    // The name is a cache of the item and is not copied.
    to->noiseItem = from->noiseItem;
    to->noiseAxis = from->noiseAxis;
    to->coloredNoise = from->coloredNoise;
    to->noiseValue = from->noiseValue;
    return nullptr;
}

const char *Load(Instance instance, const SceneReader *reader) {
    VideoNoiseInstance *vn = AsVideoNoise(instance);
    LoadControlObject(reader, vn->noiseObjectName, vn->noiseItem);
    char line[ReadLineSize];
    ReadRecord(reader, line, ReadLineSize);
    FieldReader(line).Unsigned16(vn->noiseAxis).Unsigned16(vn->coloredNoise).Float(vn->noiseValue);
    return nullptr;
}

const char *Save(Instance instance, const SceneWriter *writer) {
    VideoNoiseInstance *vn = AsVideoNoise(instance);
    SaveControlObject(writer, vn->noiseObjectName, vn->noiseItem);
    RecordText record(NumberLineSize);
    record.Unsigned(vn->noiseAxis).Space().Unsigned(vn->coloredNoise).Space();
    record.Number(vn->noiseValue);
    record.WriteTo(writer);
    return nullptr;
}

void Process(Instance instance, const FilterJob *job) {
    const VideoNoiseInstance *vn = AsVideoNoise(instance);
    const ItemInfoFuncs *items = LookupService<ItemInfoFuncs>(ServiceItemInfo);
    if (!items) {
        FilterPassThrough(job);
        return;
    }
    const double s =
        ControlledPercent(items, vn->noiseItem, vn->noiseAxis, vn->noiseValue, job->time) * 0.01;
    const bool colored = vn->coloredNoise != 0;
    const Mixer mix(s, colored);
    FrameDraws draws;

    MapFrameRows(job, [&](std::int32_t) { return RowNoise(draws, mix, colored); });
}

const char *Description(Instance) { return Title; }

const ItemId *UseItems(Instance instance) {
    return SingleItemList(AsVideoNoise(instance)->noiseItem);
}

void ChangeId(Instance instance, const ItemId *ids) {
    if (ids) AsVideoNoise(instance)->noiseItem = ids[1];
}

// Options panel.

void BuildPanel(const PanelServices *panels, PanelId panel, HostGlobalFunc global,
                const VideoNoiseInstance &vn) {
    PanelBuilder add(panels, panel);
    add.ItemList("Noise strength control object:", global, ItemKindObject, vn.noiseItem);
    add.Popup("Noise strength control axis:", ControlAxisChoices, vn.noiseAxis);
    add.Number("Constant noise value (%):", vn.noiseValue);
    add.Flag("Colored noise", vn.coloredNoise);
}

void ReadPanel(const PanelServices *panels, PanelId panel, VideoNoiseInstance &vn) {
    PanelReader read(panels, panel);
    read.Integer(vn.noiseItem);
    read.Integer(vn.noiseAxis);
    read.Number(vn.noiseValue);
    // The integer as the control gives it, not reduced to 0 or 1.
    read.Integer(vn.coloredNoise);
}

}  // namespace

std::uint32_t NoiseRandom() { return NextDraw(noiseState); }

void SeedNoiseRandom(std::uint32_t state) { noiseState = state; }

std::int32_t ActivateVideoNoiseFilter(std::int32_t version, HostGlobalFunc global, void *local,
                                      void * /*serverData*/) {
    ImageFilterHandler handler{};
    handler.create = Create;
    handler.destroy = Destroy;
    handler.copy = Copy;
    handler.load = Load;
    handler.save = Save;
    handler.process = Process;
    handler.flags = ReturnNull(handler.flags);
    handler.description = Description;
    handler.useItems = UseItems;
    handler.changeID = ChangeId;
    return ActivateHandler(version, global, local, handler);
}

std::int32_t ActivateVideoNoiseInterface(std::int32_t /*version*/, HostGlobalFunc global,
                                         void *local, void * /*serverData*/) {
    VideoNoiseInstance *vn = AsVideoNoise(local);
    return RunInterfacePanel(
        global, Title,
        [&](const PanelServices *panels, PanelId panel) { BuildPanel(panels, panel, global, *vn); },
        [&](const PanelServices *panels, PanelId panel) { ReadPanel(panels, panel, *vn); },
        PanelNeeds::PanelsAndDrawing);
}
