/*
 * Measures how far one surface channel of a sample falls below a nominal value, stores that as a
 * line strength in the pixel's scratch record and then flattens the channel to the nominal value.
 * The host drives this through the callbacks that the activation function puts into the handler:
 * Load or the options panel fills the instance, Init adds the frame size and Evaluate works on the
 * samples. The scratch block lives in render memory rather than in the instance, so Evaluate looks
 * it up and creates it when there is none. Save and Load must agree on the field order, and so
 * must BuildPanel and ReadPanel.
 */
#include "shaders/pencil_surface.h"

#include <cstring>

#include "common/item_lookup.h"
#include "common/memory.h"
#include "common/panel_controls.h"
#include "common/random_wave.h"
#include "common/record_io.h"
#include "common/sample_channel.h"
#include "module/activation.h"
#include "module/shared_callbacks.h"
#include "shaders/pencil_scratch.h"

namespace {

constexpr char Title[] = "Glimmerkit - Pencil Shader";
// Sizes both Save's text and Load's line buffer, so the two limits change together.
constexpr std::int32_t RecordSize = 256;

// Colour channels are stored as raw characters. A value that reading would lose (0 ends the
// record, white space is skipped) is written as EscapeMark and two hex digits instead: in a
// raw record every colour character is followed by a blank or the end, so the mark directly
// followed by two hex digits can only be this escape.
constexpr char EscapeMark = '#';

PencilSurfaceInstance *AsPencil(Instance instance) {
    return static_cast<PencilSurfaceInstance *>(instance);
}

// The control channels in popup order; any index outside them acts as luminosity.
constexpr SampleChannel Channels[] = {
    {"Luminosity", &ShadingSample::luminosity, ShaderFlagLuminosity},
    {"Diffuse", &ShadingSample::diffuse, ShaderFlagDiffuse},
    {"Specularity", &ShadingSample::specular, ShaderFlagSpecular},
    {"Reflectivity", &ShadingSample::mirror, ShaderFlagMirror},
    {"Transparency", &ShadingSample::transparency, ShaderFlagTransparency},
};
// Built from the table that Evaluate and Flags index, so a popup position is also the stored
// controlChannel. Inserting a channel anywhere but at the end would change the meaning of records
// already saved.
constexpr auto ChannelChoices = ChoicesOf(Channels);

// The low byte of a value truncated as the host's processor truncates.
std::uint8_t TruncatedByte(float value) {
    return static_cast<std::uint8_t>(TruncateToInt32(value));
}

// Line strength 0 ... 255 of a channel value c: how far it falls below the nominal value,
// stretched by the scratch contrast.
std::uint8_t Variation(const PencilSurfaceInstance &p, float c) {
    // Contrast raises a threshold and steepens the rise above it. With nominal 1 and c 0.75,
    // contrast 0 gives k = 1 and v = 63.75, stored as 63. At contrast 0.5, b is 63.5 and bi is 63,
    // so k is 255 / 128.5 and v is about 1.49, stored as 1. At contrast 1 the divisor has shrunk
    // to 1, the smallest that the panel's limits allow.
    const float b = p.scratchContrast * 127;
    const std::int32_t bi = TruncateToInt32(b);
    // Both B and its truncation narrow the divisor.
    const float k = 255 / (255 - b - static_cast<float>(bi));
    float v = k * ((p.nominalValue - c) * 255 - static_cast<float>(bi));
    // A negative v is either mirrored or means no line: nominal 0.5, c 1 and contrast 0 give
    // -127.5, which becomes 127.5 with absoluteVariation and 0 without. Mirroring comes before the
    // upper limit so that a large mirrored value is cut to 255 too, instead of wrapping when it is
    // reduced to a byte.
    if (v < 0) v = p.absoluteVariation ? -v : 0;
    if (v > 255) v = 255;
    return TruncatedByte(v);
}

bool AnyNonZero(const std::uint8_t rgb[3]) { return rgb[0] || rgb[1] || rgb[2]; }

// Sets or clears one bit and keeps the rest: flags 5 with bit 4 cleared give 1.
std::uint8_t WithBit(std::uint8_t flags, std::uint8_t bit, bool set) {
    return static_cast<std::uint8_t>(set ? flags | bit : flags & ~bit);
}

// The pixel's record as this instance leaves it; the other bits of lineFlags stay as found.
PencilScratchRecord FilledRecord(const PencilSurfaceInstance &p, std::uint8_t variation,
                                 PencilScratchRecord r) {
    r.variation = variation;
    r.imageContrast = TruncatedByte(p.imageContrast * 255);
    // The bias is signed and passes through its low byte: -0.5 gives -63.5, truncated to -63, held
    // as 193 and cast back to -63.
    r.brightnessBias = static_cast<std::int8_t>(TruncatedByte(p.brightnessBias * 127));
    std::memcpy(r.lowlightLineColor, p.lowlightLineColor, 3);
    std::memcpy(r.highlightLineColor, p.highlightLineColor, 3);
    std::memcpy(r.lowlightAmbientColor, p.lowlightAmbientColor, 3);
    std::memcpy(r.highlightAmbientColor, p.highlightAmbientColor, 3);
    // A pixel without line still takes the ambient colours.
    if (r.variation == 0 &&
        (AnyNonZero(p.lowlightAmbientColor) || AnyNonZero(p.highlightAmbientColor))) {
        // One is the smallest strength that differs from none. With both ambient colours black the
        // pixel keeps 0.
        r.variation = 1;
    }
    r.lineFlags = WithBit(r.lineFlags, PencilBrightColoredLines, p.brightColoredLines);
    r.lineFlags = WithBit(r.lineFlags, PencilLinesInHighlights, p.linesInHighlights);
    r.lineFlags = WithBit(r.lineFlags, PencilAlternateContrast, p.alternateContrast);
    return r;
}

// Tab to carriage return is the range 9 to 13, which together with the blank makes up the white
// space of the C locale.
bool NeedsEscape(std::uint8_t value) {
    return value == 0 || value == ' ' || (value >= '\t' && value <= '\r');
}

// Returns -1 for anything but a hex digit, the end of the text included. Lower case is accepted
// although WriteColor produces upper case.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Puts a blank before each channel and none after the last, so a caller adds its own before a
// following number but not before a colour. The value 65 is written as A, 10 as #0A and 32 as #20.
void WriteColor(RecordText &record, const std::uint8_t rgb[3]) {
    static const char Hex[] = "0123456789ABCDEF";
    for (int i = 0; i < 3; ++i) {
        record.Space();
        if (NeedsEscape(rgb[i])) {
            const char escaped[] = {EscapeMark, Hex[rgb[i] >> 4], Hex[rgb[i] & 15], '\0'};
            record.Text(escaped);
        } else {
            record.Byte(rgb[i]);
        }
    }
}

// Three channels, each the next character after white space or an escape.
void ReadColor(FieldReader &reader, std::uint8_t rgb[3]) {
    for (int i = 0; i < 3; ++i) {
        std::uint8_t c = 0;
        // When no further character can be read, the remaining channels keep the values they had.
        if (!reader.Char(c).ok()) return;
        const char *rest = reader.rest();
        const int high = c == EscapeMark ? HexDigit(rest[0]) : -1;
        // The second digit is looked at only after the first proved valid, so the lookahead never
        // goes past the end of the text. In "#0A" both are digits and the channel becomes 0 * 16 +
        // 10 = 10; a mark followed by a blank stays the plain character, 35.
        const int low = high >= 0 ? HexDigit(rest[1]) : -1;
        if (low >= 0) {
            reader.SkipOne().SkipOne();
            c = static_cast<std::uint8_t>(high * 16 + low);
        }
        rgb[i] = c;
    }
}

// Callbacks in slot order.

Instance Create() { return NewPlainInstance<PencilSurfaceInstance>(); }

// Reads the fields in exactly the order in which Save writes them, with two of the flags sitting
// between colours. The frame size is not part of the record; Init supplies it.
const char *Load(Instance instance, const SceneReader *reader) {
    PencilSurfaceInstance *p = AsPencil(instance);
    char line[RecordSize];
    ReadRecord(reader, line, RecordSize);
    FieldReader fields(line);
    fields.Float(p->nominalValue)
        .Float(p->scratchContrast)
        .Float(p->brightnessBias)
        .Float(p->imageContrast)
        .Signed32(p->controlChannel)
        .Flag16(p->absoluteVariation)
        .Flag16(p->brightColoredLines)
        .Flag16(p->reservedFlag);
    ReadColor(fields, p->lowlightLineColor);
    fields.Flag16(p->linesInHighlights);
    ReadColor(fields, p->highlightLineColor);
    fields.Flag16(p->alternateContrast);
    ReadColor(fields, p->lowlightAmbientColor);
    ReadColor(fields, p->highlightAmbientColor);
    return nullptr;
}

// Flags are normalised to 0 or 1, whatever non-zero value the instance holds. Reordering or
// inserting a field here needs the same change in Load, and records already saved would then be
// misread.
const char *Save(Instance instance, const SceneWriter *writer) {
    const PencilSurfaceInstance *p = AsPencil(instance);
    RecordText record(RecordSize);
    record.Number(p->nominalValue).Space().Number(p->scratchContrast).Space();
    record.Number(p->brightnessBias).Space().Number(p->imageContrast).Space();
    record.Signed(p->controlChannel).Space().Unsigned(p->absoluteVariation ? 1 : 0).Space();
    record.Unsigned(p->brightColoredLines ? 1 : 0).Space().Unsigned(p->reservedFlag ? 1 : 0);
    WriteColor(record, p->lowlightLineColor);
    record.Space().Unsigned(p->linesInHighlights ? 1 : 0);
    WriteColor(record, p->highlightLineColor);
    record.Space().Unsigned(p->alternateContrast ? 1 : 0);
    WriteColor(record, p->lowlightAmbientColor);
    WriteColor(record, p->highlightAmbientColor);
    record.WriteTo(writer);
    return nullptr;
}

// Has to run before the samples are evaluated: Evaluate creates the scratch block with this size
// and uses it again to turn a pixel position into an index.
const char *Init(Instance instance) {
    PencilSurfaceInstance *p = AsPencil(instance);
    TakeRenderedFrameSize(p->frameWidth, p->frameHeight);
    return nullptr;
}

// Without either service, or without a usable block, the sample is left untouched. Otherwise the
// controlled channel ends at the nominal value, whether or not a record was written.
void Evaluate(Instance instance, ShadingSample *sample) {
    const PencilSurfaceInstance *p = AsPencil(instance);
    const auto *memory = LookupService<RenderMemoryFuncs>(ServiceRenderMemory);
    const auto *items = LookupService<ItemInfoFuncs>(ServiceItemInfo);
    if (!memory || !items) return;
    // A reference into the sample, so assigning to it changes the surface. Its incoming value must
    // therefore go through Variation before the nominal value overwrites it.
    double &channel = sample->*ChannelAt(Channels, p->controlChannel).field;

    // Objects outside the scene render evenly but leave no record.
    if (!ItemExists(&sample->object, items, ItemKindObject)) {
        channel = p->nominalValue;
        return;
    }

    PencilScratchBlock block = PencilScratchBlock::Find(memory);
    if (!block.Exists()) block = PencilScratchBlock::Create(memory, p->frameWidth, p->frameHeight);
    if (!block.Usable()) return;

    // The pixel's record; a pixel outside the frame or the block leaves none.
    const std::uint8_t variation = Variation(*p, static_cast<float>(channel));
    std::uint64_t index = 0;
    if (block.IndexOf(sample->pixelX, sample->pixelY, p->frameWidth, p->frameHeight, index)) {
        // Reads the record before writing it back, because FilledRecord changes some of its bits
        // and must preserve the others.
        block.Write(index, FilledRecord(*p, variation, block.Read(index)));
    }
    channel = p->nominalValue;
}

// Announces the one channel that Evaluate modifies, picked by the same lookup, so the two agree
// for an out-of-range index as well.
std::uint32_t Flags(Instance instance) {
    return ChannelAt(Channels, AsPencil(instance)->controlChannel).flag;
}

const char *Description(Instance) { return Title; }

// Options panel.

float Clamped(float value, float low, float high) {
    if (value > high) value = high;
    if (value < low) value = low;
    return value;
}

// The order of the controls is a contract with ReadPanel, which names no control when it fetches a
// value.
void BuildPanel(const PanelServices *panels, PanelId panel, const PencilSurfaceInstance &p) {
    PanelBuilder add(panels, panel);
    add.Popup("Control channel:", ChannelChoices.texts, p.controlChannel);
    add.Percent("Nominal value (%):", p.nominalValue);
    add.Color("Lowlight line color:", p.lowlightLineColor);
    add.Color("Highlight line color:", p.highlightLineColor);
    add.Color("Lowlight ambient color:", p.lowlightAmbientColor);
    add.Color("Highlight ambient color:", p.highlightAmbientColor);
    add.Percent("Scratch contrast increase (%):", p.scratchContrast);
    add.Percent("Image contrast increase (%):", p.imageContrast);
    add.Percent("Brightness bias (%):", p.brightnessBias);
    add.Flag("Compute absolute variation", p.absoluteVariation);
    add.Flag("Leave colored lines bright in dark areas", p.brightColoredLines);
    add.Flag("Draw lines in highlights", p.linesInHighlights);
    add.Flag("Antialiased lines / alternate contrast", p.alternateContrast);
}

// Fetches the values in the order in which BuildPanel added the controls; a control added or moved
// there must be added or moved here.
void ReadPanel(const PanelServices *panels, PanelId panel, PencilSurfaceInstance &p) {
    PanelReader read(panels, panel);
    read.Integer(p.controlChannel);
    p.nominalValue = read.Percent();
    read.Color(p.lowlightLineColor);
    read.Color(p.highlightLineColor);
    read.Color(p.lowlightAmbientColor);
    read.Color(p.highlightAmbientColor);
    // Keeping the contrast within 0 ... 1 holds b and bi in Variation at 127 or less, so the
    // divisor there stays at 1 or more.
    p.scratchContrast = Clamped(read.Percent(), 0.0f, 1.0f);
    p.imageContrast = Clamped(read.Percent(), 0.0f, 1.0f);
    // Within -1 ... 1 the bias times 127 fits the signed byte of the scratch record.
    p.brightnessBias = Clamped(read.Percent(), -1.0f, 1.0f);
    read.Flag(p.absoluteVariation);
    read.Flag(p.brightColoredLines);
    read.Flag(p.linesInHighlights);
    read.Flag(p.alternateContrast);
}

}  // namespace

std::int32_t ActivatePencilSurfaceShader(std::int32_t version, HostGlobalFunc global, void *local,
                                         void * /*serverData*/) {
    ShaderHandler handler{};
    handler.create = Create;
    handler.destroy = FreeInstance;
    // The instance holds plain values and no pointers, so copying the whole record is enough. A
    // field that owns memory would need its own copy and destroy.
    handler.copy = CopyWholeRecord<PencilSurfaceInstance>;
    handler.load = Load;
    handler.save = Save;
    handler.init = Init;
    handler.cleanup = DoNothing(handler.cleanup);
    handler.newTime = ReturnNull(handler.newTime);
    handler.evaluate = Evaluate;
    handler.flags = Flags;
    handler.description = Description;
    handler.useItems = ReturnNull(handler.useItems);
    handler.changeID = DoNothing(handler.changeID);
    return ActivateHandler(version, global, local, handler);
}

// Edits the instance in place. The two callbacks capture the local pointer by reference, so they
// are valid only while this call runs.
std::int32_t ActivatePencilSurfaceInterface(std::int32_t /*version*/, HostGlobalFunc global,
                                            void *local, void * /*serverData*/) {
    PencilSurfaceInstance *p = AsPencil(local);
    return RunInterfacePanel(
        global, Title,
        [&](const PanelServices *panels, PanelId panel) { BuildPanel(panels, panel, *p); },
        [&](const PanelServices *panels, PanelId panel) { ReadPanel(panels, panel, *p); });
}
