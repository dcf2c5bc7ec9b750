/*
 * Brightens and darkens alternate bands of rows or columns in a frame, with settings held in one
 * VideoLinesInstance per use. Process turns those settings into a Bands object for each frame,
 * which answers for a row or column number how much to lighten or darken there. Horizontal bands
 * go through a 256-entry table rebuilt per row, vertical ones through an array of column offsets
 * built once per frame. Load and Save keep the same field order, as do BuildPanel and ReadPanel,
 * so a field added to one must take the same place in its partner.
 */
#include "filters/video_lines.h"

#include <cstdlib>

#include "common/filter_rows.h"
#include "common/memory.h"
#include "common/panel_controls.h"
#include "common/random_wave.h"
#include "common/record_io.h"
#include "module/activation.h"
#include "module/shared_callbacks.h"

namespace {

constexpr char Title[] = "Glimmerkit - Video lines";
// Shared by Load's buffer and Save's record: four 16-bit values of up to five decimal digits and
// three spaces take at most 23 characters.
constexpr std::int32_t RecordSize = 64;

VideoLinesInstance *AsVideoLines(Instance instance) {
    return static_cast<VideoLinesInstance *>(instance);
}

std::int32_t ClampChannel(std::int32_t value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

// A channel value moved by an offset of at most +-255, clamped to 0 ... 255; worked in 16 bits
// so that the compiler can move eight channels at once.
std::uint8_t ClampedSum(std::uint8_t value, std::int16_t offset) {
    // With a byte and an offset within +-255 the sum lies in -255 ... 510, so narrowing it to 16
    // bits loses nothing.
    const auto sum = static_cast<std::int16_t>(value + offset);
    return static_cast<std::uint8_t>(sum < 0 ? 0 : sum > 255 ? 255 : sum);
}

// The band pattern of an instance, prepared once per frame.
struct Bands {
    // A frequency of 0 becomes 1, as Brightened divides by it. Soft waves need a period above 1;
    // with one-pixel lines the soft option falls back to hard bands.
    explicit Bands(const VideoLinesInstance &v)
        : frequency(v.lineFrequency != 0 ? v.lineFrequency : 1),
          bright(v.brightVariance),
          dark(v.darkVariance),
          invert((v.lineOptions & VideoLinesInvert) != 0),
          soft((v.lineOptions & VideoLinesSoft) != 0 && frequency != 1) {
        // Soft waves: the bright wave is shifted by f / 2 (integer division) against the dark.
        const std::int32_t half = frequency / 2;
        // With frequency 10, half is 5: the dark wave has phase 0 and the bright wave 5, or the
        // reverse when inverted.
        darkPhase = invert ? half : 0;
        brightPhase = invert ? 0 : half;
    }

    // Hard bands: parity 0 is brightened, 1 darkened; invert swaps them.
    bool Brightened(std::int32_t t) const { return ((t / frequency) % 2 == 0) != invert; }

    // The darkening at row or column t, as a positive amount that the callers subtract.
    float DarkWave(std::int32_t t) const {
        return TriangleWave(static_cast<float>(t), static_cast<float>(frequency),
                            static_cast<float>(dark), static_cast<float>(darkPhase));
    }
    float BrightWave(std::int32_t t) const {
        return TriangleWave(static_cast<float>(t), static_cast<float>(frequency),
                            static_cast<float>(bright), static_cast<float>(brightPhase));
    }

    // Must stay declared before soft: members are initialised in declaration order, and soft's
    // initialiser reads frequency.
    std::int32_t frequency;
    std::int32_t bright, dark;
    bool invert, soft;
    std::int32_t darkPhase = 0, brightPhase = 0;
};

// Horizontal bands: the offsets follow the row, so each row maps its channel values through
// a table made from that row's waves (or hard offset).
void ProcessHorizontal(const Bands &bands, const FilterJob *job) {
    // One table serves the whole frame and is overwritten for each row, so a row's function is
    // valid only until the next row's is made.
    std::uint8_t table[256];
    MapFrameRows(job, [&](std::int32_t y) {
        // Soft waves once per row, in single precision.
        const float darkWave = bands.soft ? bands.DarkWave(y) : 0.0f;
        const float brightWave = bands.soft ? bands.BrightWave(y) : 0.0f;
        const std::int32_t hardOffset = bands.Brightened(y) ? bands.bright : -bands.dark;
        for (std::int32_t c = 0; c < 256; ++c) {
            std::int32_t result;
            if (bands.soft) {
                // Truncated after the darkening and again after the brightening.
                const auto darkened = static_cast<std::int32_t>(c - darkWave);
                // For c = 100, a dark wave of 12.5 and a bright wave of 3.7: 87.5 becomes 87, then
                // 90.7 becomes 90. A single truncation at the end would give 91.
                result = static_cast<std::int32_t>(darkened + brightWave);
            } else {
                result = c + hardOffset;
            }
            // Results can lie outside a byte, such as 250 + 25 = 275, and would wrap if stored
            // unclamped.
            table[c] = ClampChannel(result);
        }
        return [&](std::int32_t, std::uint8_t rgb[3]) {
            rgb[0] = table[rgb[0]];
            rgb[1] = table[rgb[1]];
            rgb[2] = table[rgb[2]];
        };
    });
}

// Vertical bands: per-column offsets prepared once, truncated to integers. Without memory
// for them no pixel is written.
void ProcessVertical(const Bands &bands, const FilterJob *job) {
    // A width of zero or less still asks for one column, so the size is never zero or a negative
    // number turned huge; the loops below then do nothing.
    const std::size_t columns = job->width > 0 ? static_cast<std::size_t>(job->width) : 1;
    auto *darkOffsets =
        static_cast<std::uint16_t *>(AllocateBlock(columns * sizeof(std::uint16_t)));
    if (!darkOffsets) return;
    auto *brightOffsets =
        static_cast<std::uint16_t *>(AllocateBlock(columns * sizeof(std::uint16_t)));
    if (!brightOffsets) {
        std::free(darkOffsets);
        return;
    }
    for (std::int32_t x = 0; x < job->width; ++x) {
        if (bands.soft) {
            // Each wave is truncated by itself, unlike in ProcessHorizontal: 12.5 and 3.7 become
            // 12 and 3, a net -9, so a channel of 100 gives 91 here and 90 there.
            darkOffsets[x] = static_cast<std::uint16_t>(bands.DarkWave(x));
            brightOffsets[x] = static_cast<std::uint16_t>(bands.BrightWave(x));
        } else if (bands.Brightened(x)) {
            // A hard band sets one offset and zeroes the other, so that the subtraction below
            // yields +bright or -dark.
            darkOffsets[x] = 0;
            brightOffsets[x] = static_cast<std::uint16_t>(bands.bright);
        } else {
            darkOffsets[x] = static_cast<std::uint16_t>(bands.dark);
            brightOffsets[x] = 0;
        }
    }
    // The net offset of each column, kept in the dark offsets' storage. It is clamped to
    // +-255, which changes no result: any larger one takes every channel to 0 or 255 already.
    auto *offsets = reinterpret_cast<std::int16_t *>(darkOffsets);
    for (std::int32_t x = 0; x < job->width; ++x) {
        // Both operands widen to int, so the difference can be negative: 0 - 25 gives -25. The
        // dark offset is read here before the next line overwrites its storage.
        const std::int32_t offset = brightOffsets[x] - darkOffsets[x];
        offsets[x] = static_cast<std::int16_t>(offset < -255 ? -255 : offset > 255 ? 255 : offset);
    }
    MapFrameChunks(job, [&](std::int32_t) {
        return [&](std::int32_t x0, std::int32_t count, const std::uint8_t *const in[3],
                   std::uint8_t out[3][ChunkPixels]) {
            // Chunks start at column x0 while in and out count from 0, so the offsets are shifted
            // to match.
            const std::int16_t *offset = offsets + x0;
            for (int c = 0; c < 3; ++c) {
                for (std::int32_t i = 0; i < count; ++i)
                    out[c][i] = ClampedSum(in[c][i], offset[i]);
            }
        };
    });
    // Comes after the mapping because offsets, which the chunk function reads, is this same block.
    std::free(darkOffsets);
    std::free(brightOffsets);
}

// Callbacks in slot order.

Instance Create() { return NewPlainInstance<VideoLinesInstance>(); }

const char *Load(Instance instance, const SceneReader *reader) {
    VideoLinesInstance *v = AsVideoLines(instance);
    char line[RecordSize];
    ReadRecord(reader, line, RecordSize);
    FieldReader(line)
        .Unsigned16(v->lineFrequency)
        .Unsigned16(v->brightVariance)
        .Unsigned16(v->darkVariance)
        .Unsigned16(v->lineOptions);
    // Keeps the frequency's never-0 rule for stored records. The variances are not limited here as
    // in ReadPanel, so larger ones can reach Process, where the channel results are still clamped.
    if (v->lineFrequency == 0) v->lineFrequency = 1;
    return nullptr;
}

const char *Save(Instance instance, const SceneWriter *writer) {
    const VideoLinesInstance *v = AsVideoLines(instance);
    RecordText record(RecordSize);
    record.Unsigned(v->lineFrequency).Space().Unsigned(v->brightVariance).Space();
    record.Unsigned(v->darkVariance).Space().Unsigned(v->lineOptions);
    record.WriteTo(writer);
    return nullptr;
}

void Process(Instance instance, const FilterJob *job) {
    const Bands bands(*AsVideoLines(instance));
    if (AsVideoLines(instance)->lineOptions & VideoLinesVertical) {
        ProcessVertical(bands, job);
    } else {
        ProcessHorizontal(bands, job);
    }
}

const char *Description(Instance) { return Title; }

// Options panel.

const char *const TypeChoices[] = {"Horizontal", "Vertical", nullptr};

// Changes one bit and keeps the rest: options 5 with bit 4 cleared gives 1.
std::uint16_t WithBit(std::uint16_t options, std::uint16_t bit, bool set) {
    return static_cast<std::uint16_t>(set ? options | bit : options & ~bit);
}

void BuildPanel(const PanelServices *panels, PanelId panel, const VideoLinesInstance &v) {
    PanelBuilder add(panels, panel);
    add.Choice("Type:", TypeChoices, (v.lineOptions & VideoLinesVertical) ? 1 : 0);
    add.Integer("Line frequency (pixels): ", v.lineFrequency);
    add.Integer("Bright variance: ", v.brightVariance);
    add.Integer("Dark variance: ", v.darkVariance);
    add.Flag("Invert lines", (v.lineOptions & VideoLinesInvert) ? 1 : 0);
    add.Flag("Soft lines", (v.lineOptions & VideoLinesSoft) ? 1 : 0);
}

void ReadPanel(const PanelServices *panels, PanelId panel, VideoLinesInstance &v) {
    PanelReader read(panels, panel);
    // The Type choice is read as a flag, which works because its two entries are numbered 0 for
    // Horizontal and 1 for Vertical.
    v.lineOptions = WithBit(v.lineOptions, VideoLinesVertical, read.Flag());
    read.Integer(v.lineFrequency);
    read.Integer(v.brightVariance);
    read.Integer(v.darkVariance);
    v.lineOptions = WithBit(v.lineOptions, VideoLinesInvert, read.Flag());
    v.lineOptions = WithBit(v.lineOptions, VideoLinesSoft, read.Flag());
    if (v.lineFrequency == 0) v.lineFrequency = 1;
    // 255 already takes any channel to its limit, so a larger variance would add nothing to a hard
    // band.
    if (v.brightVariance > 255) v.brightVariance = 255;
    if (v.darkVariance > 255) v.darkVariance = 255;
}

}  // namespace

std::int32_t ActivateVideoLinesFilter(std::int32_t version, HostGlobalFunc global, void *local,
                                      void * /*serverData*/) {
    // Starts with every slot null; useItems and changeID stay so, as the instance refers to no
    // scene items.
    ImageFilterHandler handler{};
    handler.create = Create;
    handler.destroy = FreeInstance;
    // Copying the whole record is enough, since the instance holds four plain numbers and owns no
    // memory.
    handler.copy = CopyWholeRecord<VideoLinesInstance>;
    handler.load = Load;
    handler.save = Save;
    handler.process = Process;
    handler.flags = ReturnNull(handler.flags);
    handler.description = Description;
    return ActivateHandler(version, global, local, handler, AcceptedVersions::TwoOnly);
}

std::int32_t ActivateVideoLinesInterface(std::int32_t /*version*/, HostGlobalFunc global,
                                         void *local, void * /*serverData*/) {
    // Here local is the instance being edited, whereas ActivateVideoLinesFilter passes it on with
    // the handler. ReadPanel writes straight into this instance.
    VideoLinesInstance *v = AsVideoLines(local);
    return RunInterfacePanel(
        global, Title,
        [&](const PanelServices *panels, PanelId panel) { BuildPanel(panels, panel, *v); },
        [&](const PanelServices *panels, PanelId panel) { ReadPanel(panels, panel, *v); });
}
