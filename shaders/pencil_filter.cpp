#include "shaders/pencil_filter.h"

#include <algorithm>

#include "common/filter_pass_through.h"
#include "common/memory.h"
#include "common/panel_controls.h"
#include "common/record_io.h"
#include "module/activation.h"
#include "module/shared_callbacks.h"
#include "shaders/pencil_surface.h"

namespace {

constexpr char Title[] = "Glimmerkit - Pencil Shader";
constexpr std::int32_t RecordSize = 24;
constexpr std::int32_t ChunkPixels = 256;

// Single-precision constants, used at double precision.
constexpr float OneOver255 = 0.003921569f;
constexpr float OneOver127 = 0.007874016f;
constexpr float OneThird = 0.33333334f;
constexpr float HardContrast = 0.99999f;

PencilFilterInstance *AsFilter(Instance instance) {
    return static_cast<PencilFilterInstance *>(instance);
}

double Clamped01(double value) { return value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value; }

// The per-record and per-brightness factors, worked once per frame for every byte value
// exactly as the composition would work them per pixel.
struct PencilTables {
    PencilTables() {
        for (int i = 0; i < 256; ++i) {
            const double c = i == 255 ? HardContrast : i * double(OneOver255);
            contrast[i] = 1.0 / (1.0 - c);
            bias[i] = static_cast<float>(static_cast<std::int8_t>(i) * double(OneOver127));
            // Line weight: W is 1 for a faint record and 0 for the strongest.
            weight[i] = static_cast<float>((255 - i) * double(OneOver255));
        }
        for (int sum = 0; sum <= 3 * 255; ++sum) {
            brightness[sum] = sum * static_cast<double>(OneThird) * OneOver255;
        }
    }

    // Brightness 0 ... 1 of a colour.
    double Brightness(const int rgb[3]) const { return brightness[rgb[0] + rgb[1] + rgb[2]]; }

    double contrast[256];  // K by image contrast byte
    float bias[256];       // beta by the bias byte's bits
    float weight[256];     // W by variation
    double brightness[3 * 255 + 1];
};

void TakeBackground(const PencilFilterInstance &f, int p[3]) {
    for (int i = 0; i < 3; ++i) p[i] = f.backgroundColor[i] & 0xFF;
}

// The output colour of a pixel with a record, starting from the rendered colour p. The
// weights beta, W, D, M, M', Q and 1 - T are rounded to single precision where they are
// kept; everything else is worked in double precision.
void ComposePixel(const PencilFilterInstance &f, const PencilTables &tables,
                  const PencilScratchRecord &r, int p[3]) {
    if (r.variation == 0) {
        if (f.solidBackground) TakeBackground(f, p);
        return;
    }
    const bool alternate = (r.lineFlags & PencilAlternateContrast) != 0;

    // Contrast and bias of the record.
    const double k = tables.contrast[r.imageContrast];
    const float beta = tables.bias[static_cast<std::uint8_t>(r.brightnessBias)];

    // Line weight: W is 1 for a faint record and 0 for the strongest.
    const float w = tables.weight[r.variation];
    const float d = 1.0f - w;

    // Ambient colours weighted by the rendered brightness: the lowlight ambient is added,
    // then the highlight ambient laid over it like a screen.
    const double l = tables.Brightness(p);
    const double a = Clamped01(alternate ? k * (l + beta - 0.5) + 0.5 : l + beta);
    int lowAmbient[3], highAmbient[3];
    for (int i = 0; i < 3; ++i) {
        lowAmbient[i] = static_cast<int>(r.lowlightAmbientColor[i] * (1.0 - a));
        highAmbient[i] = static_cast<int>(r.highlightAmbientColor[i] * a);
    }
    const double h = tables.Brightness(highAmbient);
    for (int i = 0; i < 3; ++i) {
        p[i] = std::min(255, p[i] + lowAmbient[i]);
        p[i] = static_cast<int>(p[i] * (1.0 - h));
        p[i] = std::min(255, p[i] + highAmbient[i]);
    }

    // Tone values.
    const float m = static_cast<float>(tables.Brightness(p));
    double t, lineScale;
    float q;
    if (alternate) {
        const float mAlt = static_cast<float>(Clamped01(k * (double(m) + beta - 0.5) + 0.5));
        t = static_cast<double>(mAlt) + w;
        q = static_cast<float>(double(d) * mAlt);
        lineScale = mAlt;
    } else {
        t = k * (double(w) + m + beta - 0.5) + 0.5;
        q = static_cast<float>(k * (double(d) * (double(m) + beta) - 0.5) + 0.5);
        lineScale = m;
    }

    // Lowlight line colour, darkened with the tone unless coloured lines stay bright.
    int lowLine[3];
    for (int i = 0; i < 3; ++i) {
        lowLine[i] = (r.lineFlags & PencilBrightColoredLines)
                         ? r.lowlightLineColor[i]
                         : static_cast<int>(r.lowlightLineColor[i] * lineScale);
    }
    t = Clamped01(t);
    q = static_cast<float>(Clamped01(q));

    // With a solid background the ambient steps only influenced M.
    if (f.solidBackground) TakeBackground(f, p);

    // The lowlight line covers the pixel with the weight 1 - T.
    const float oneMinusT = static_cast<float>(1.0 - t);
    for (int i = 0; i < 3; ++i) {
        p[i] = static_cast<int>(p[i] * t);
        p[i] = static_cast<int>(lowLine[i] * double(oneMinusT) + p[i] * t);
    }

    // The highlight line grows with the variation and the brightness.
    if (r.lineFlags & PencilLinesInHighlights) {
        for (int i = 0; i < 3; ++i) {
            p[i] = static_cast<int>(r.highlightLineColor[i] * double(q) + p[i] * (1.0 - q));
        }
    }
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
    if (!block.Exists()) {
        FilterPassThrough(job);
        return;
    }

    const PencilTables tables;
    const std::int32_t width = std::max(job->width, 0);
    const std::int32_t height = std::max(job->height, 0);
    ProgressStart(job, static_cast<std::uint32_t>(height));
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t *red = job->getLine(job->data, FilterRed, y);
        const std::uint8_t *green = job->getLine(job->data, FilterGreen, y);
        const std::uint8_t *blue = job->getLine(job->data, FilterBlue, y);
        const std::uint8_t *alpha = job->getLine(job->data, FilterAlpha, y);
        if (red && green && blue && alpha) {
            const std::uint64_t rowStart = static_cast<std::uint64_t>(y) * width;
            // A chunk of pixels is composed before any of it is handed to the host, so that
            // the composition runs without calls in between.
            for (std::int32_t x0 = 0; x0 < width; x0 += ChunkPixels) {
                const std::int32_t count = std::min(ChunkPixels, width - x0);
                std::uint8_t rgb[ChunkPixels][3];
                for (std::int32_t i = 0; i < count; ++i) {
                    const std::int32_t x = x0 + i;
                    int p[3] = {red[x], green[x], blue[x]};
                    // Pixels beyond the block's end have no record.
                    const std::uint64_t index = rowStart + static_cast<std::uint64_t>(x);
                    const PencilScratchRecord record =
                        index < block.recordCount() ? block.Read(index) : PencilScratchRecord{};
                    ComposePixel(*f, tables, record, p);
                    for (int c = 0; c < 3; ++c) rgb[i][c] = static_cast<std::uint8_t>(p[c]);
                }
                for (std::int32_t i = 0; i < count; ++i) {
                    job->setRGB(job->data, x0 + i, y, rgb[i]);
                    job->setAlpha(job->data, x0 + i, y, alpha[x0 + i]);
                }
            }
        }
        ProgressAfterRow(job, y);
    }

    // The next frame starts from an empty block.
    block.BlankFirst(static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height));
    ProgressDone(job);
}

const char *Description(Instance) { return Title; }

// Options panel.

void BuildPanel(const PanelServices *panels, PanelId panel, const PencilFilterInstance &f) {
    SetInteger(
        panels->addControl(panel, "BoolControl", BooleanDesc(), "Solid background for lines"),
        f.solidBackground);
    SetRgb(panels->addControl(panel, "MiniRGBControl", RgbDesc(), "Background color:"),
           f.backgroundColor[0], f.backgroundColor[1], f.backgroundColor[2]);
}

void ReadPanel(const PanelServices *panels, PanelId panel, PencilFilterInstance &f) {
    ControlWalk walk(panels, panel);
    f.solidBackground = GetInteger(walk.Next()) != 0 ? 1 : 0;
    std::int32_t rgb[3];
    GetRgb(walk.Next(), rgb);
    for (int i = 0; i < 3; ++i) f.backgroundColor[i] = static_cast<std::uint16_t>(rgb[i] & 0xFFFF);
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
