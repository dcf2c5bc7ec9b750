#include "shaders/pencil_filter.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "common/filter_rows.h"
#include "common/memory.h"
#include "common/panel_controls.h"
#include "common/record_io.h"
#include "module/activation.h"
#include "module/shared_callbacks.h"
#include "shaders/pencil_scratch.h"

namespace {

constexpr char Title[] = "Glimmerkit - Pencil Shader";
constexpr std::int32_t RecordSize = 24;

// Single-precision constants, used at double precision.
constexpr float OneOver255 = 0.003921569f;
constexpr float OneOver127 = 0.007874016f;
constexpr float OneThird = 0.33333334f;
constexpr float HardContrast = 0.99999f;

PencilFilterInstance *AsFilter(Instance instance) {
    return static_cast<PencilFilterInstance *>(instance);
}

double Clamped01(double value) { return value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value; }

constexpr int BrightnessSums = 3 * 255 + 1;

// The per-record and per-brightness factors, worked once per frame for every byte value
// exactly as the composition would work them per pixel.
struct PencilTables {
    PencilTables() {
        for (int i = 0; i < 256; ++i) {
            const double c = i == 255 ? HardContrast : i * double(OneOver255);
            contrast[i] = 1.0 / (1.0 - c);
            bias[i] = static_cast<float>(static_cast<std::int8_t>(i) * double(OneOver127));
            // Line weight: W is 1 for a faint record and 0 for the strongest.
            const float w = static_cast<float>((255 - i) * double(OneOver255));
            weight[i] = w;
            strength[i] = 1.0f - w;
            value[i] = i;
        }
        for (int sum = 0; sum < BrightnessSums; ++sum) {
            brightness[sum] = sum * static_cast<double>(OneThird) * OneOver255;
        }
    }

    double contrast[256];  // K by image contrast byte
    float bias[256];       // beta by the bias byte's bits
    // Single-precision W and D = 1 - W by variation, widened (exactly) once here.
    double weight[256];
    double strength[256];
    // Channel values 0 ... 255 as doubles: a load in place of a conversion per use.
    double value[256];
    double brightness[BrightnessSums];  // brightness 0 ... 1 by the sum of r, g and b
};

// A record without its variation: what a surface sets for all of its pixels. The record is
// read as two words and the variation's bits masked off; writing the byte into a copy instead
// would stall every pixel's read of the words that hold it.
struct SurfaceKey {
    SurfaceKey(const PencilScratchRecord &r, std::uint64_t firstWordMask) {
        std::memcpy(words, &r, sizeof words);
        words[0] &= firstWordMask;
    }
    bool operator==(const SurfaceKey &other) const {
        return words[0] == other.words[0] && words[1] == other.words[1];
    }
    std::uint64_t words[2];
};

// The bits of a record's first eight bytes other than those of its variation, as a word.
std::uint64_t FirstWordMask() {
    PencilScratchRecord r;
    std::memset(&r, 0xFF, sizeof r);
    r.variation = 0;
    std::uint64_t word;
    std::memcpy(&word, &r, sizeof word);
    return word;
}

// The ambient step for one brightness sum of the rendered colour: the scaled ambient colours
// and the screen factor 1 - h.
struct AmbientStep {
    std::uint8_t low[3], high[3];
    double oneMinusH;
};

// The tone values for one brightness sum after the ambient step: M + beta (and less 0.5) in
// the normal mode, M' in the alternate one, and the lowlight line colour scaled by either.
struct ToneStep {
    double biased, shifted;
    double mAlt;  // single precision, widened
    double lowLine[3];
};

// Entries by brightness sum, filled when a pixel first needs them and forgotten when the
// surface changes.
template <typename Step>
class StepsBySum {
public:
    template <typename Work>
    const Step &Get(int sum, std::uint32_t surface, Work work) {
        if (stamps_[sum] != surface) {
            steps_[sum] = work(sum);
            stamps_[sum] = surface;
        }
        return steps_[sum];
    }
    void Forget() { std::fill(std::begin(stamps_), std::end(stamps_), 0u); }

private:
    Step steps_[BrightnessSums];
    std::uint32_t stamps_[BrightnessSums] = {};
};

// What the pixels of one surface share: the record's factors, and the ambient and tone steps
// by brightness sum, which depend on nothing else. Within a surface only the variation and the
// rendered colour change from pixel to pixel, so most pixels find their steps worked out.
class Surface {
public:
    explicit Surface(const PencilTables &tables) : tables_(tables) {}

    // Starts the surface of record r unless r belongs to the current one.
    void Take(const PencilScratchRecord &r) {
        const SurfaceKey key(r, firstWordMask_);
        if (stamp_ != 0 && key == key_) return;
        key_ = key;
        record_ = r;
        if (++stamp_ == 0) {  // the stamps ran out: forget every step
            ambientSteps_.Forget();
            toneSteps_.Forget();
            stamp_ = 1;
        }
        alternate = (r.lineFlags & PencilAlternateContrast) != 0;
        brightLines = (r.lineFlags & PencilBrightColoredLines) != 0;
        linesInHighlights = (r.lineFlags & PencilLinesInHighlights) != 0;
        for (int i = 0; i < 3; ++i) highLine[i] = r.highlightLineColor[i];
        k = tables_.contrast[r.imageContrast];
        beta = tables_.bias[static_cast<std::uint8_t>(r.brightnessBias)];
        // Black ambient colours add nothing and scale by exactly 1.
        ambient = false;
        for (int i = 0; i < 3; ++i) {
            ambient |= r.lowlightAmbientColor[i] != 0 || r.highlightAmbientColor[i] != 0;
        }
    }

    const AmbientStep &Ambient(int sum) {
        return ambientSteps_.Get(sum, stamp_, [this](int s) { return AmbientAt(s); });
    }
    const ToneStep &Tone(int sum) {
        return toneSteps_.Get(sum, stamp_, [this](int s) { return ToneAt(s); });
    }

    bool alternate = false, brightLines = false, linesInHighlights = false, ambient = false;
    double k = 0.0;
    float beta = 0.0f;
    double highLine[3] = {0.0, 0.0, 0.0};

private:
    // Ambient colours weighted by the rendered brightness L: the lowlight one by 1 - a, the
    // highlight one by a.
    AmbientStep AmbientAt(int sum) const {
        const double l = tables_.brightness[sum];
        const double a = Clamped01(alternate ? k * (l + beta - 0.5) + 0.5 : l + beta);
        AmbientStep step;
        int highSum = 0;
        for (int i = 0; i < 3; ++i) {
            step.low[i] = static_cast<std::uint8_t>(record_.lowlightAmbientColor[i] * (1.0 - a));
            step.high[i] = static_cast<std::uint8_t>(record_.highlightAmbientColor[i] * a);
            highSum += step.high[i];
        }
        step.oneMinusH = 1.0 - tables_.brightness[highSum];
        return step;
    }

    // Tone values of the brightness M after the ambient step, kept in single precision.
    ToneStep ToneAt(int sum) const {
        const float m = static_cast<float>(tables_.brightness[sum]);
        ToneStep step;
        step.biased = double(m) + beta;
        step.shifted = double(m) + beta - 0.5;
        const float mAlt = static_cast<float>(Clamped01(k * (double(m) + beta - 0.5) + 0.5));
        step.mAlt = mAlt;
        // Lowlight line colour, darkened with the tone unless coloured lines stay bright.
        const double lineScale = alternate ? mAlt : m;
        for (int i = 0; i < 3; ++i) {
            const std::uint8_t c = record_.lowlightLineColor[i];
            step.lowLine[i] = brightLines ? c : static_cast<int>(c * lineScale);
        }
        return step;
    }

    const PencilTables &tables_;
    const std::uint64_t firstWordMask_ = FirstWordMask();
    SurfaceKey key_{PencilScratchRecord{}, 0};
    PencilScratchRecord record_{};
    std::uint32_t stamp_ = 0;  // 0: no surface yet
    StepsBySum<AmbientStep> ambientSteps_;
    StepsBySum<ToneStep> toneSteps_;
};

void TakeBackground(const PencilFilterInstance &f, int p[3]) {
    for (int i = 0; i < 3; ++i) p[i] = f.backgroundColor[i] & 0xFF;
}

// The output colour of a pixel of line strength v (not 0) on the current surface, starting
// from the rendered colour p. The weights beta, W, D, M, M', Q and 1 - T are rounded to single
// precision where they are kept; everything else is worked in double precision.
void ComposePixel(const PencilFilterInstance &f, const PencilTables &tables, Surface &surface,
                  std::uint8_t v, int p[3]) {
    // Every channel value stays within 0 ... 255, so tables.value takes any of them.
    const double *value = tables.value;
    const double w = tables.weight[v];
    const double d = tables.strength[v];

    // The lowlight ambient is added, then the highlight ambient laid over it like a screen.
    if (surface.ambient) {
        const AmbientStep &ambient = surface.Ambient(p[0] + p[1] + p[2]);
        for (int i = 0; i < 3; ++i) {
            p[i] = std::min(255, p[i] + ambient.low[i]);
            p[i] = static_cast<int>(value[p[i]] * ambient.oneMinusH);
            p[i] = std::min(255, p[i] + ambient.high[i]);
        }
    }

    // Tone values. W + M + beta - 0.5 is exact in double precision whatever the order (the
    // single-precision terms are multiples of 2^-33 below 4), so M + beta - 0.5 comes tabled.
    const ToneStep &tone = surface.Tone(p[0] + p[1] + p[2]);
    double t;
    float q;
    if (surface.alternate) {
        t = tone.mAlt + w;
        q = static_cast<float>(d * tone.mAlt);
    } else {
        t = surface.k * (w + tone.shifted) + 0.5;
        q = static_cast<float>(surface.k * (d * tone.biased - 0.5) + 0.5);
    }
    t = Clamped01(t);
    q = static_cast<float>(Clamped01(q));

    // With a solid background the ambient steps only influenced M.
    if (f.solidBackground) TakeBackground(f, p);

    // The lowlight line covers the pixel with the weight 1 - T; at T = 1 it leaves the pixel
    // exactly as it is (P x 1, then line x 0 + P x 1).
    if (t < 1.0) {
        const float oneMinusT = static_cast<float>(1.0 - t);
        for (int i = 0; i < 3; ++i) {
            p[i] = static_cast<int>(value[p[i]] * t);
            p[i] = static_cast<int>(tone.lowLine[i] * double(oneMinusT) + value[p[i]] * t);
        }
    }

    // The highlight line grows with the variation and the brightness; at Q = 0 it leaves the
    // pixel exactly as it is.
    if (surface.linesInHighlights && q > 0.0f) {
        for (int i = 0; i < 3; ++i) {
            p[i] = static_cast<int>(surface.highLine[i] * double(q) + value[p[i]] * (1.0 - q));
        }
    }
}

// The output colour of the pixel with record r: record-less pixels keep their colour or take
// the solid background.
void ComposeRecordPixel(const PencilFilterInstance &f, const PencilTables &tables, Surface &surface,
                        const PencilScratchRecord &r, int p[3]) {
    if (r.variation == 0) {
        if (f.solidBackground) TakeBackground(f, p);
        return;
    }
    surface.Take(r);
    ComposePixel(f, tables, surface, r.variation, p);
}

// Callbacks in slot order.

Instance Create() { return NewPlainInstance<PencilFilterInstance>(); }

const char *Load(Instance instance, const SceneReader *reader) {
    PencilFilterInstance *f = AsFilter(instance);
    char line[RecordSize];
    ReadRecord(reader, line, RecordSize);
    FieldReader(line)
        .Unsigned16(f->backgroundColor[0])
        .Unsigned16(f->backgroundColor[1])
        .Unsigned16(f->backgroundColor[2])
        .Flag16(f->solidBackground);
    return nullptr;
}

const char *Save(Instance instance, const SceneWriter *writer) {
    const PencilFilterInstance *f = AsFilter(instance);
    RecordText record(RecordSize);
    record.Unsigned(f->backgroundColor[0]).Space().Unsigned(f->backgroundColor[1]).Space();
    record.Unsigned(f->backgroundColor[2]).Space().Unsigned(f->solidBackground ? 1 : 0);
    record.WriteTo(writer);
    return nullptr;
}

void Process(Instance instance, const FilterJob *job) {
    const PencilFilterInstance *f = AsFilter(instance);
    PencilScratchBlock block =
        PencilScratchBlock::Find(LookupService<RenderMemoryFuncs>(ServiceRenderMemory));
    // No block, or one of unknown size: the frame passes through.
    if (!block.Usable()) {
        FilterPassThrough(job);
        return;
    }

    const PencilTables tables;
    Surface surface(tables);
    const std::int32_t width = std::max(job->width, 0);
    const std::int32_t height = std::max(job->height, 0);
    ProgressStart(job, static_cast<std::uint32_t>(height));
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t *red = job->getLine(FilterRed, y);
        const std::uint8_t *green = job->getLine(FilterGreen, y);
        const std::uint8_t *blue = job->getLine(FilterBlue, y);
        const std::uint8_t *alpha = job->getLine(FilterAlpha, y);
        const std::uint64_t rowStart = static_cast<std::uint64_t>(y) * width;
        if (red && green && blue && alpha) {
            // A chunk of pixels is composed before any of it is handed to the host, so that
            // the composition runs without calls in between.
            for (std::int32_t x0 = 0; x0 < width; x0 += ChunkPixels) {
                const std::int32_t count = std::min(ChunkPixels, width - x0);
                std::uint8_t rgb[ChunkPixels][3];
                for (std::int32_t i = 0; i < count; ++i) {
                    const std::int32_t x = x0 + i;
                    int p[3] = {red[x], green[x], blue[x]};
                    // Pixels beyond the block's end have no record.
                    ComposeRecordPixel(*f, tables, surface,
                                       block.Read(rowStart + static_cast<std::uint64_t>(x)), p);
                    for (int c = 0; c < 3; ++c) rgb[i][c] = static_cast<std::uint8_t>(p[c]);
                }
                for (std::int32_t i = 0; i < count; ++i) {
                    job->setRGB(x0 + i, y, rgb[i]);
                    job->setAlpha(x0 + i, y, alpha[x0 + i]);
                }
            }
        }
        // The next frame starts from an empty block: the row's records are cleared while
        // they are still at hand, so the block is read once.
        block.BlankRange(rowStart, static_cast<std::uint64_t>(width));
        ProgressAfterRow(job, y);
    }
    ProgressDone(job);
}

const char *Description(Instance) { return Title; }

// Options panel.

void BuildPanel(const PanelServices *panels, PanelId panel, const PencilFilterInstance &f) {
    PanelBuilder add(panels, panel);
    add.Flag("Solid background for lines", f.solidBackground);
    add.Color("Background color:", f.backgroundColor[0], f.backgroundColor[1],
              f.backgroundColor[2]);
}

void ReadPanel(const PanelServices *panels, PanelId panel, PencilFilterInstance &f) {
    PanelReader read(panels, panel);
    read.Flag(f.solidBackground);
    read.Color(f.backgroundColor);
}

}  // namespace

std::int32_t ActivatePencilFilter(std::int32_t version, HostGlobalFunc global, void *local,
                                  void * /*serverData*/) {
    ImageFilterHandler handler{};
    handler.create = Create;
    handler.destroy = FreeInstance;
    handler.copy = ReturnNull(handler.copy);  // a copy carries nothing over
    handler.load = Load;
    handler.save = Save;
    handler.process = Process;
    handler.flags = ReturnNull(handler.flags);
    handler.description = Description;
    return ActivateHandler(version, global, local, handler, AcceptedVersions::TwoOnly);
}

std::int32_t ActivatePencilFilterInterface(std::int32_t /*version*/, HostGlobalFunc global,
                                           void *local, void * /*serverData*/) {
    PencilFilterInstance *f = AsFilter(local);
    return RunInterfacePanel(
        global, Title,
        [&](const PanelServices *panels, PanelId panel) { BuildPanel(panels, panel, *f); },
        [&](const PanelServices *panels, PanelId panel) { ReadPanel(panels, panel, *f); });
}
