/*
 * Connects the pencil composition to the host's image filter callbacks. Activation fills the
 * callback table; Process then reads an instance's background settings while it walks the frame
 * row by row, pairing the pixels of each row with the scratch records at the same positions. The
 * lane choice is shared by the whole module, while the worked surface lives for a single Process
 * call. Load and Save must agree on field order, and so must the two panel functions.
 */
#include "shaders/pencil_filter.h"

#include <algorithm>

#include "common/filter_rows.h"
#include "common/memory.h"
#include "common/panel_controls.h"
#include "common/record_io.h"
#include "module/activation.h"
#include "module/shared_callbacks.h"
#include "shaders/pencil_composition.h"
#include "shaders/pencil_scratch.h"

namespace {

constexpr char Title[] = "Glimmerkit - Pencil Shader";
// Three 16-bit values of at most five decimal digits, three spaces and a one-digit flag make 19
// characters, so the longest record fits.
constexpr std::int32_t RecordSize = 24;

PencilFilterInstance *AsFilter(Instance instance) {
    return static_cast<PencilFilterInstance *>(instance);
}

// The lane composition the pass uses.
PencilLaneRun &ChosenLanes() {
    // Set up on the first call and kept from then on. The reference returned lets UsePencilLanes
    // replace the choice in place.
    static PencilLaneRun lanes = PencilLanesFor(PencilMaxLanes);
    return lanes;
}

// Callbacks in slot order.

Instance Create() { return NewPlainInstance<PencilFilterInstance>(); }

const char *Load(Instance instance, const SceneReader *reader) {
    PencilFilterInstance *f = AsFilter(instance);
    char line[RecordSize];
    ReadRecord(reader, line, RecordSize);
    // Fields are told apart only by position, so this order has to stay the one Save writes: three
    // colour values, then the flag.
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
    // Any nonzero flag is stored as 1.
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
    // Declared outside the row loop, so steps worked for one chunk are still there for later
    // chunks and rows.
    PencilSurface surface(tables);
    // A copy taken once, so the whole frame runs with one lane choice.
    const PencilLaneRun lanes = ChosenLanes();
    // Negative sizes count as 0: the loops then do nothing, yet progress is still started and
    // finished.
    const std::int32_t width = std::max(job->width, 0);
    const std::int32_t height = std::max(job->height, 0);
    ProgressStart(job, static_cast<std::uint32_t>(height));
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t *red = job->getLine(FilterRed, y);
        const std::uint8_t *green = job->getLine(FilterGreen, y);
        const std::uint8_t *blue = job->getLine(FilterBlue, y);
        const std::uint8_t *alpha = job->getLine(FilterAlpha, y);
        // Index of the row's first record, widened before multiplying so that a large frame cannot
        // overflow 32 bits. With a width of 640, row 2 starts at record 1280.
        const std::uint64_t rowStart = static_cast<std::uint64_t>(y) * width;
        // A row that lacks even one channel is not composed and nothing is set for it, but its
        // records are still cleared below.
        if (red && green && blue && alpha) {
            // A chunk of pixels is composed before any of it is handed to the host, so that
            // the composition runs without calls in between.
            for (std::int32_t x0 = 0; x0 < width; x0 += ChunkPixels) {
                // The last chunk of a row may be shorter than ChunkPixels.
                const std::int32_t count = std::min(ChunkPixels, width - x0);
                // The plane pointers are moved to the chunk's start, so entry i of the planes, of
                // the output and of the records counted from rowStart + x0 all mean pixel x0 + i.
                const std::uint8_t *const planes[3] = {red + x0, green + x0, blue + x0};
                std::int32_t composed[3][ChunkPixels];
                std::int32_t *const out[3] = {composed[0], composed[1], composed[2]};
                ComposePencilPixels(*f, surface, lanes, block,
                                    rowStart + static_cast<std::uint64_t>(x0), planes, count, out);
                for (std::int32_t i = 0; i < count; ++i) {
                    std::uint8_t rgb[3];
                    for (int c = 0; c < 3; ++c) rgb[c] = static_cast<std::uint8_t>(out[c][i]);
                    job->setRGB(x0 + i, y, rgb);
                    // Alpha is handed on as it was read; the composition changes colour only.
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
    // The reader is given no labels, so values must be taken in the order BuildPanel added the
    // controls.
    read.Flag(f.solidBackground);
    read.Color(f.backgroundColor);
}

}  // namespace

// Takes effect at the next Process call, since a running one works from its own copy.
void UsePencilLanes(int maxLanes) { ChosenLanes() = PencilLanesFor(maxLanes); }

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
