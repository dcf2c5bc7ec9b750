#include "filters/video_noise.h"

#include <cstdlib>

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
    FrameDraws() : state_(noiseState) {}
    ~FrameDraws() { noiseState = state_; }
    FrameDraws(const FrameDraws &) = delete;
    FrameDraws &operator=(const FrameDraws &) = delete;

    // A noise level: the low 8 bits of a draw.
    std::uint8_t Level() { return static_cast<std::uint8_t>(NextDraw(state_) & 0xFF); }

private:
    std::uint32_t state_;
};

// c mixed towards the level n by s: above 1 all noise, below 0 none.
std::uint8_t MixGrey(std::uint8_t n, std::uint8_t c, double s) {
    if (s > 1.0) return n;
    if (s < 0.0) return c;
    return static_cast<std::uint8_t>(n * s + c * (1.0 - s));
}

// The same with the strength narrowed to single precision, as the coloured noise takes it;
// only the strength is narrowed, the blend itself is 64-bit.
std::uint8_t MixColored(std::uint8_t n, std::uint8_t c, float s) {
    return MixGrey(n, c, static_cast<double>(s));
}

// The mix of every noise level with every channel value at one strength, prepared once per
// frame when memory allows (otherwise each mix is worked out as it is needed).
class MixTable {
public:
    MixTable(double s, bool colored)
        : s_(s), colored_(colored), table_(static_cast<std::uint8_t *>(AllocateBlock(256 * 256))) {
        if (!table_) return;
        for (int n = 0; n < 256; ++n) {
            for (int c = 0; c < 256; ++c) {
                table_[n * 256 + c] =
                    Mix(static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(c));
            }
        }
    }
    ~MixTable() { std::free(table_); }
    MixTable(const MixTable &) = delete;
    MixTable &operator=(const MixTable &) = delete;

    std::uint8_t operator()(std::uint8_t n, std::uint8_t c) const {
        return table_ ? table_[n * 256 + c] : Mix(n, c);
    }

private:
    std::uint8_t Mix(std::uint8_t n, std::uint8_t c) const {
        return colored_ ? MixColored(n, c, static_cast<float>(s_)) : MixGrey(n, c, s_);
    }

    double s_;
    bool colored_;
    std::uint8_t *table_;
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
    const MixTable mix(s, colored);
    FrameDraws draws;

    // The draws happen whatever the strength: three per pixel coloured, one grey.
    MapFrameRows(job, [&](std::int32_t) {
        return [&](std::int32_t, std::uint8_t rgb[3]) {
            if (colored) {
                for (int c = 0; c < 3; ++c) rgb[c] = mix(draws.Level(), rgb[c]);
            } else {
                const std::uint8_t n = draws.Level();
                for (int c = 0; c < 3; ++c) rgb[c] = mix(n, rgb[c]);
            }
        };
    });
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
