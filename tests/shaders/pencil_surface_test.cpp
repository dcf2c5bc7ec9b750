/*
 * Drives the pencil shader through its handler and checks what it leaves in two places: the
 * sample's control channel, which is set to the nominal value, and a 16-byte record per pixel in a
 * render memory block held by the host. A typical case loads a text record, shades one sample of a
 * 4 x 3 scene and reads that pixel's record back. The first shading creates the block and later
 * instances reuse it, so a case that needs a new block must clear the host's render memory first.
 * Saving, loading, copying and the options panel are tested on instances directly.
 */
#include "shaders/pencil_surface.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "shaders/pencil_scratch.h"
#include "standin/module/records.h"
#include "support/shade_once.h"
#include "support/test_host.h"

namespace {
// A 4 x 3 frame with one object.
constexpr char SmallScene[] =
    R"({"scene": {"width": 4, "height": 3}, "objects": [{"name": "Box"}]})";

// The default record as saved: zero colour channels in their escaped form.
constexpr char DefaultRecord[] =
    "1 0 0 0 1 0 0 0 #00 #00 #00 0 #00 #00 #00 0 #00 #00 #00 #00 #00 #00";

// The settings' bytes: the record has no padding before its last colour.
constexpr std::size_t SettingsBytes = offsetof(PencilSurfaceInstance, highlightAmbientColor) + 3;

// Members with initializers are set before the constructor body runs, so the handler is fetched
// before the scene is chosen. The box's id can only be looked up once the scene exists, which is
// why it starts at 0 and is assigned in the body.
class PencilSurface : public HostTest {
protected:
    PencilSurface() {
        UseScene(SmallScene);
        box = host->scene.FindByName(ItemKindObject, "Box")->id;
    }

    // A sample of the box at (x, y) with every channel at `value`.
    ShadingSample Sample(double value, std::int32_t x = 0, std::int32_t y = 0) const {
        // The braces zero whatever is not set below, function pointers included.
        ShadingSample s{};
        s.pixelX = x;
        s.pixelY = y;
        s.object = box;
        // All five channels get the same value, so a case reads the same fall whichever control
        // channel its record selects.
        s.luminosity = s.diffuse = s.specular = s.mirror = s.transparency = value;
        return s;
    }

    bool HasBlock() const { return host->renderMemory.count(PencilScratchName) != 0; }
    // This throws when there is no block, so a case that doubts the block's existence asks
    // HasBlock first.
    std::vector<unsigned char> &Block() { return host->renderMemory.at(PencilScratchName); }

    PencilScratchRecord RecordAt(std::int32_t x, std::int32_t y, std::int32_t width = 4) {
        PencilScratchRecord r;
        // Records lie row by row, 16 bytes each: pixel (1, 2) in a frame 4 wide starts at (2 x 4 +
        // 1) x 16 = 144. The block is plain bytes, so the record is copied out rather than read
        // through a cast pointer.
        std::memcpy(&r, Block().data() + (y * width + x) * 16, 16);
        return r;
    }

    // Shades pixel (0, 0) and reads its variation back. The block survives the call, so a second
    // call overwrites the same record.
    std::uint8_t VariationOf(const std::string &record, double value) {
        Shaded(shader, record, Sample(value));
        return RecordAt(0, 0).variation;
    }

    Handler shader = HandlerOf("ShaderHandler", "Glimmerkit_PencilShader");
    ItemId box = 0;
};

// A stored record with the given leading numbers and raw colours "abc" for every colour.
std::string Record(const std::string &numbers,
                   const std::string &flagsAndColours = "0 0 0 a b c 0 d e f 0 g h i j k l") {
    // The numbers must be the first five fields, nominal value to control channel. The second part
    // then supplies three flags, the lowlight line colour, a flag, the highlight line colour,
    // another flag and the two ambient colours.
    return numbers + " " + flagsAndColours;
}
}  // namespace

TEST_F(PencilSurface, VariationIsTheFallBelowTheNominalValue) {
    // With a scratch contrast of 0.5 a fall up to 63 draws nothing, and the remaining range is
    // stretched so that 191.5 reaches 255. The odd diffuse values are exact binary fractions
    // (97/128 and 127/512), so the inputs carry no decimal rounding into results that sit close to
    // a threshold.
    const struct {
        const char *record;
        double diffuse;
        int variation;
    } cases[] = {
        {"", 0.5, 127},                           // (1 - 0.5) x 255 = 127.5
        {"", 1.25, 0},                            // above nominal: no line
        {"1 0 0 0 1 1 0 0", 1.25, 63},            // absolute: 63.75
        {"", 1.0, 0},                             //
        {"", -1.0, 255},                          // 510 clamps
        {"0.5 0 0 0 1 0 0 0", 0.25, 63},          // nominal 50 %
        {"1 0.5 0 0 1 0 0 0", 0.7578125, 0},      // K x (61.76 - 63) < 0
        {"1 0.5 0 0 1 0 0 0", 0.5, 127},          // 255 / 128.5 x (127.5 - 63)
        {"1 0.5 0 0 1 0 0 0", 0.248046875, 255},  // 191.75 is past 191.5
        {"1 0.5 0 0 1 0 0 0", 0.25, 254},         // 255 / 128.5 x 128.25
    };
    for (const auto &c : cases) {
        // Without this a row could pass on the variation left by the row before it.
        host->renderMemory.clear();
        EXPECT_EQ(VariationOf(c.record, c.diffuse), c.variation) << c.record << " " << c.diffuse;
    }
}

TEST_F(PencilSurface, ChannelIsSetToTheNominalValue) {
    // The channel is flattened to the nominal value for samples below and above it alike. How far
    // the sample fell survives in the pixel's record, not in the sample.
    EXPECT_EQ(Shaded(shader, "", Sample(0.5)).diffuse, 1.0);
    EXPECT_EQ(Shaded(shader, "", Sample(1.25)).diffuse, 1.0);
    // Nominal 30 % is a float widened to double.
    EXPECT_EQ(Shaded(shader, "0.3 0 0 0 1 0 0 0", Sample(0.5)).diffuse, static_cast<double>(0.3f));
}

TEST_F(PencilSurface, ControlChannelPicksTheFieldAndTheFlags) {
    // Channels 0 to 4 select a field and the flag 4 << channel, so channel 3 gives 32. Numbers
    // outside that range, here 7 and -1, act as luminosity.
    const struct {
        int channel;
        std::uint32_t flags;
        double ShadingSample::*field;
    } cases[] = {{0, 4, &ShadingSample::luminosity},    {1, 8, &ShadingSample::diffuse},
                 {2, 16, &ShadingSample::specular},     {3, 32, &ShadingSample::mirror},
                 {4, 64, &ShadingSample::transparency}, {7, 4, &ShadingSample::luminosity},
                 {-1, 4, &ShadingSample::luminosity}};
    for (const auto &c : cases) {
        const std::string record = "1 0 0 0 " + std::to_string(c.channel) + " 0 0 0";
        ShadingSample sample = Sample(0.5);
        // The chosen field falls by the full 255 while the other four stay at 0.5, so reading the
        // wrong one would give 127.
        sample.*c.field = 0.0;
        const ShadingSample shaded = Shaded(shader, record, sample);
        EXPECT_EQ(shaded.*c.field, 1.0) << c.channel;
        EXPECT_EQ(RecordAt(0, 0).variation, 255) << c.channel;  // read from the chosen field

        Instance instance = shader.Create();
        OwnedInstance owned(shader, instance);
        shader.Load(instance, {record});
        EXPECT_EQ(shader.Flags(instance), c.flags) << c.channel;
    }
}

TEST_F(PencilSurface, RecordCarriesBiasContrastColoursAndFlags) {
    // Bias -0.5, image contrast 0.5, every line flag set.
    Shaded(shader, Record("1 0 -0.5 0.5 1", "0 1 0 a b c 1 d e f 1 g h i j k l"),
           Sample(0.5, 1, 2));
    // Read from the pixel that was shaded; a swap of x and y would land on a different record.
    const PencilScratchRecord r = RecordAt(1, 2);
    EXPECT_EQ(r.variation, 127);
    // The bias is a signed byte scaled by 127: -0.5 x 127 = -63.5, cut towards zero to -63, which
    // is 256 - 63 = 0xC1 as an unsigned byte.
    EXPECT_EQ(static_cast<std::uint8_t>(r.brightnessBias), 0xC1);  // -63
    EXPECT_EQ(r.imageContrast, 127);                               // 127.5 truncated
    // The colours are three bytes without a terminator, hence the explicit length.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.lowlightLineColor), 3), "abc");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.highlightLineColor), 3), "def");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.lowlightAmbientColor), 3), "ghi");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.highlightAmbientColor), 3), "jkl");

    Shaded(shader, Record("1 0 1 1 1"), Sample(0.5, 1, 2));
    // Full scale differs between the two: the signed bias ends at 127, the unsigned contrast at
    // 255.
    EXPECT_EQ(RecordAt(1, 2).brightnessBias, 127);
    EXPECT_EQ(RecordAt(1, 2).imageContrast, 255);

    // Each switch sets its own bit; the block came as 0xCD and its other bits stay.
    const struct {
        const char *flags;
        int lineFlags;
    } cases[] = {{"0 0 0 a b c 0 d e f 0 g h i j k l", 0xC0},
                 {"0 1 0 a b c 0 d e f 0 g h i j k l", 0xC1},
                 {"0 0 0 a b c 1 d e f 0 g h i j k l", 0xC4},
                 {"0 0 0 a b c 0 d e f 1 g h i j k l", 0xC8},
                 {"0 1 1 a b c 1 d e f 1 g h i j k l", 0xCD}};
    // The rows shade the same pixel in turn, so bits set by one row must be cleared by the next:
    // 0xC1 followed by 0xC4 shows bit 0 going off again. The last row is 0xC0 + 1 + 4 + 8.
    for (const auto &c : cases) {
        Shaded(shader, Record("1 0 0 0 1", c.flags), Sample(0.5, 1, 2));
        EXPECT_EQ(RecordAt(1, 2).lineFlags, c.lineFlags) << c.flags;
    }
}

TEST_F(PencilSurface, AmbientColourLiftsAnEmptyVariationToOne) {
    // With both ambient colours black, a sample at the nominal value keeps variation 0. One
    // non-zero channel in either ambient colour is enough to raise it to 1, even for a sample
    // above nominal, where the fall is negative and clamps to 0 first.
    EXPECT_EQ(VariationOf(DefaultRecord, 1.0), 0);
    const std::string withLowAmbient =
        "1 0 0 0 1 0 0 0 #00 #00 #00 0 #00 #00 #00 0 #00 #00 #01 #00 #00 #00";
    EXPECT_EQ(VariationOf(withLowAmbient, 1.0), 1);
    const std::string withHighAmbient =
        "1 0 0 0 1 0 0 0 #00 #00 #00 0 #00 #00 #00 0 #00 #00 #00 #00 x #00";
    // The raw character x is the middle channel of the highlight ambient colour, so the test for
    // black has to look beyond the first channel.
    EXPECT_EQ(VariationOf(withHighAmbient, 1.25), 1);
    // Line colours alone do not.
    EXPECT_EQ(
        VariationOf(Record("1 0 0 0 1", "0 0 0 a b c 0 d e f 0 #00 #00 #00 #00 #00 #00"), 1.0), 0);
}

TEST_F(PencilSurface, BlockIsCreatedOnceWithOnlyVariationsCleared) {
    // Pixel (3, 2) is the last of the frame, record 11, so the block must cover the whole frame
    // and not just the rows reached so far.
    Shaded(shader, "", Sample(0.5, 3, 2));
    ASSERT_TRUE(HasBlock());
    ASSERT_EQ(Block().size(), 4u * 3u * 16u);
    for (std::size_t i = 0; i < Block().size(); ++i) {
        if (i / 16 == 2 * 4 + 3) continue;  // the sampled pixel's record
        // The variation is byte 0 of a record. Creation zeroes that byte alone, and the other
        // fifteen keep the 0xCD the host filled them with, so they mean nothing until the pixel is
        // shaded.
        EXPECT_EQ(Block()[i], i % 16 == 0 ? 0x00 : 0xCD) << i;
    }

    // A second frame finds the block and clears nothing.
    Block()[0] = 42;
    // Another pixel is shaded this time, so the mark in record 0 can only disappear if the block
    // is cleared again.
    Shaded(shader, "", Sample(0.5, 1, 0));
    EXPECT_EQ(Block()[0], 42);
    EXPECT_EQ(RecordAt(1, 0).variation, 127);
    EXPECT_EQ(RecordAt(3, 2).variation, 127);
}

TEST_F(PencilSurface, SampleOutsideTheBlockWritesNothing) {
    Shaded(shader, "", Sample(0.5, 0, 0));
    const std::vector<unsigned char> before = Block();
    // Each coordinate needs its own range check: (4, 0) would otherwise index record 4, which
    // belongs to (0, 1). (0, 3) is the first record past the end, the negative ones lie before the
    // start or in no row, and for the last pair y x width is 2^32, too large for 32 bits.
    for (const auto &[x, y] : {std::pair{4, 0}, {0, 3}, {-1, 0}, {0, -1}, {1 << 30, 1 << 30}}) {
        EXPECT_EQ(Shaded(shader, "", Sample(0.5, x, y)).diffuse, 1.0) << x << "," << y;
    }
    // The channel was still set to nominal for these samples; just the record is skipped.
    EXPECT_EQ(Block(), before);

    // A block made for a smaller render (2 x 1): pixels of the larger frame past its end
    // stay out.
    host->renderMemory.clear();
    // The block takes its size from the frame at creation, here two records or 32 bytes, and does
    // not grow when the frame does.
    host->scene.settings.width = 2;
    host->scene.settings.height = 1;
    Shaded(shader, "", Sample(1.0, 0, 0));
    host->scene.settings.width = 4;
    host->scene.settings.height = 3;
    Shaded(shader, "", Sample(0.5, 1, 0));
    Shaded(shader, "", Sample(0.5, 2, 0));
    EXPECT_EQ(Block().size(), 2u * 16u);
    // Byte 16 is the variation of pixel (1, 0), which still fits in the small block. Pixel (2, 0)
    // is inside the frame but would start at byte 32, the block's end.
    EXPECT_EQ(Block()[16], 127);
}

TEST_F(PencilSurface, BlockItDidNotMakeIsLeftAlone) {
    // A block of that name made by someone else (taken while the module's own is still alive)
    // has no size the module knows: the sample is left unchanged and nothing is written.
    Shaded(shader, "", Sample(0.5));
    // The new vector is allocated before the assignment releases the old one, so it cannot reuse
    // the old block's address. Its size equals that of the module's own block, so size alone
    // cannot tell them apart.
    host->renderMemory[PencilScratchName] = std::vector<unsigned char>(12 * 16, 0xCD);
    EXPECT_EQ(Shaded(shader, "", Sample(0.5)).diffuse, 0.5);
    EXPECT_EQ(Block(), std::vector<unsigned char>(12 * 16, 0xCD));
}

TEST_F(PencilSurface, InitWithoutSceneInfoKeepsTheFrameSize) {
    Instance instance = shader.Create();
    OwnedInstance owned(shader, instance);
    const auto *p = static_cast<const PencilSurfaceInstance *>(instance);
    // A new instance starts with a width of 640 until Init reads the scene's size.
    EXPECT_EQ(p->frameWidth, 640);
    shader.Init(instance);
    EXPECT_EQ(p->frameWidth, 4);
    EXPECT_EQ(p->frameHeight, 3);
    // With the service gone, a second Init keeps the 4 x 3 it read before and does not return to
    // the starting size.
    host->Withdraw(ServiceSceneInfo);
    shader.Init(instance);
    EXPECT_EQ(p->frameWidth, 4);
    EXPECT_EQ(p->frameHeight, 3);
}

TEST_F(PencilSurface, MissingServicesOrBlockLeaveTheSampleUnchanged) {
    // An object outside the scene: nominal value, no record.
    ShadingSample stranger = Sample(0.5);
    // An id the scene does not list. The channel is set all the same, but no block is created for
    // it.
    stranger.object = box + 100;
    EXPECT_EQ(Shaded(shader, "", stranger).diffuse, 1.0);
    EXPECT_FALSE(HasBlock());

    host->failRenderMemoryCreation = true;
    // Here the channel keeps its 0.5, unlike the unlisted object above: when the block cannot be
    // had, the shader leaves before touching the sample.
    EXPECT_EQ(Shaded(shader, "", Sample(0.5)).diffuse, 0.5);
    EXPECT_FALSE(HasBlock());
    host->failRenderMemoryCreation = false;

    for (const char *service : {ServiceRenderMemory, ServiceItemInfo}) {
        // Each pass has its own context over the same scene, so withdrawing a service does not
        // carry over to the next pass or to the fixture's host.
        HostContext other(host->scene);
        other.quietMessages = true;
        other.Withdraw(service);
        EXPECT_EQ(Shaded(shader, "", Sample(0.5)).diffuse, 0.5) << service;
        EXPECT_TRUE(other.renderMemory.empty()) << service;
    }
}

TEST_F(PencilSurface, NewInstanceSavesTheDefaultsAndLoadsThemBack) {
    ExpectFreshRecords(shader, {DefaultRecord}, {256});

    Instance instance = shader.Create();
    OwnedInstance owned(shader, instance);
    Instance loaded = shader.Create();
    OwnedInstance ownedLoaded(shader, loaded);
    // Spoils one colour before loading, so the comparison below fails if the load skips zero
    // channels instead of writing them.
    std::memset(static_cast<PencilSurfaceInstance *>(loaded)->lowlightLineColor, 'x', 3);
    shader.Load(loaded, {DefaultRecord});
    EXPECT_EQ(std::memcmp(loaded, instance, SettingsBytes), 0);
}

TEST_F(PencilSurface, BlankAndZeroColoursRoundTrip) {
    Instance instance = shader.Create();
    OwnedInstance owned(shader, instance);
    auto *p = static_cast<PencilSurfaceInstance *>(instance);
    // Covers the bytes a whitespace-separated record cannot hold raw, namely 0, 9 to 13 and 32,
    // next to ones it can, among them '#' itself and 255.
    const std::uint8_t colours[4][3] = {{0, 9, 10}, {11, 12, 13}, {32, '#', '0'}, {255, 'A', 1}};
    std::memcpy(p->lowlightLineColor, colours[0], 3);
    std::memcpy(p->highlightLineColor, colours[1], 3);
    std::memcpy(p->lowlightAmbientColor, colours[2], 3);
    std::memcpy(p->highlightAmbientColor, colours[3], 3);
    p->linesInHighlights = 1;
    const std::vector<std::string> saved = shader.Save(instance);
    // The escaped bytes become '#' and two hex digits while the rest stay raw, so {32, '#', '0'}
    // is saved as "#20 # 0". A lone '#' stays distinct from an escape because a space follows it.
    EXPECT_EQ(saved[0], "1 0 0 0 1 0 0 0 #00 #09 #0A 1 #0B #0C #0D 0 #20 # 0 \xFF A \x01");

    Instance loaded = shader.Create();
    OwnedInstance ownedLoaded(shader, loaded);
    shader.Load(loaded, saved);
    EXPECT_EQ(std::memcmp(loaded, instance, SettingsBytes), 0);
}

TEST_F(PencilSurface, RawRecordsLoadAsTheyAlwaysDid) {
    // In each pair the first record is loaded and the second is what a save then gives. Flags keep
    // 16 bits and become 0 or 1, so 7, 2 and 9 turn into 1 while 65536, whose low 16 bits are
    // zero, turns into 0. In the last pair '#', '1' and 'b' fill the first colour, which leaves
    // 'c' where a flag is due, and the load stops.
    ExpectRoundTrips(
        shader, {
                    // Raw non-blank colours, '#' among them, flags as any 16-bit non-zero value.
                    {{"0.75 0.25 -0.5 0.125 3 7 65536 2 a # c 9 d e f 0 g h i j k l"},
                     {"0.75 0.25 -0.5 0.125 3 1 0 1 a # c 1 d e f 0 g h i j k l"}},
                    // Colours stop at the end of the record; the rest keeps its defaults.
                    {{"1 0 0 0 2 0 0 0 a b"},
                     {"1 0 0 0 2 0 0 0 a b #00 0 #00 #00 #00 0 #00 #00 #00 #00 #00 #00"}},
                    // An unreadable flag stops the load there.
                    {{"0.5 0 0 0 1 0 x"},
                     {"0.5 0 0 0 1 0 0 0 #00 #00 #00 0 #00 #00 #00 0 #00 #00 #00 #00 #00 #00"}},
                    // "#" with one hex digit is a raw '#' followed by a flag.
                    {{"1 0 0 0 1 0 0 0 #1 b c"},
                     {"1 0 0 0 1 0 0 0 # 1 b 0 #00 #00 #00 0 #00 #00 #00 #00 #00 #00"}},
                });
}

TEST_F(PencilSurface, CopyTakesEveryField) {
    Instance source = shader.Create();
    Instance target = shader.Create();
    OwnedInstance ownedSource(shader, source), ownedTarget(shader, target);
    // These numbers, flags and colours all differ from the defaults, so a setting that Copy leaves
    // out shows up as a difference.
    shader.Load(source, {"0.75 0.25 -0.5 0.125 3 1 1 1 a b c 1 d e f 1 g h i j k l"});
    static_cast<PencilSurfaceInstance *>(source)->frameWidth = 17;
    shader.Copy(source, target);
    EXPECT_EQ(std::memcmp(source, target, SettingsBytes), 0);
}

TEST_F(PencilSurface, PanelShowsPercentagesAndStoresClampedFractions) {
    Instance instance = shader.Create();
    OwnedInstance owned(shader, instance);
    shader.Load(instance, {"0.3 0.25 -0.5 0.125 3 0 1 0 a b c 1 d e f 0 g h i j k l"});
    // The script only cancels, which still counts as StatusOk. The panel's state can then be
    // checked against the loaded record.
    EXPECT_EQ(RunInterface("ShaderInterface", "Glimmerkit_PencilShader", instance, {Cancel()}),
              StatusOk);
    const PanelState *panel =
        ExpectOpenedPanel("Glimmerkit - Pencil Shader",
                          {{ControlTypePopup, "Control channel:"},
                           {ControlTypeFloat, "Nominal value (%):"},
                           {ControlTypeRgb, "Lowlight line color:"},
                           {ControlTypeRgb, "Highlight line color:"},
                           {ControlTypeRgb, "Lowlight ambient color:"},
                           {ControlTypeRgb, "Highlight ambient color:"},
                           {ControlTypeFloat, "Scratch contrast increase (%):"},
                           {ControlTypeFloat, "Image contrast increase (%):"},
                           {ControlTypeFloat, "Brightness bias (%):"},
                           {ControlTypeBool, "Compute absolute variation"},
                           {ControlTypeBool, "Leave colored lines bright in dark areas"},
                           {ControlTypeBool, "Draw lines in highlights"},
                           {ControlTypeBool, "Antialiased lines / alternate contrast"}});
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->controls[0]->choices,
              (std::vector<std::string>{"Luminosity", "Diffuse", "Specularity", "Reflectivity",
                                        "Transparency"}));
    EXPECT_EQ(panel->controls[0]->integer, 3);
    // The product is formed in float and then widened, so the expected value takes the same route;
    // 30.0 may differ in the last bits.
    EXPECT_EQ(panel->controls[1]->number, static_cast<double>(0.3f * 100.0f));
    EXPECT_EQ(panel->controls[2]->rgb[0], 'a');
    EXPECT_EQ(panel->controls[8]->number, -50.0);
    EXPECT_EQ(panel->controls[10]->integer, 1);
    // Cancelled: nothing changed.
    EXPECT_EQ(shader.Save(instance)[0], "0.3 0.25 -0.5 0.125 3 0 1 0 a b c 1 d e f 0 g h i j k l");

    EXPECT_EQ(
        RunInterface("ShaderInterface", "Glimmerkit_PencilShader", instance,
                     {Set("Control channel:", "Transparency"), Set("Nominal value (%):", "250"),
                      Set("Lowlight line color:", "256,265,-1"),
                      Set("Scratch contrast increase (%):", "150"),
                      Set("Image contrast increase (%):", "-5"),
                      Set("Brightness bias (%):", "-300"), Set("Compute absolute variation", "3"),
                      Set("Leave colored lines bright in dark areas", "0"),
                      Set("Antialiased lines / alternate contrast", "1")}),
        StatusOk);
    const auto *p = static_cast<const PencilSurfaceInstance *>(instance);
    EXPECT_EQ(p->controlChannel, 4);
    // The nominal value is not clamped: 250 % is stored as about 2.5. The fractions below do have
    // limits, 0 to 1 for both contrasts and -1 to 1 for the bias.
    EXPECT_EQ(p->nominalValue, static_cast<float>(250 * static_cast<double>(0.01f)));
    // Colour channels keep their low eight bits instead of being clamped: 256 becomes 0, 265
    // becomes 9 and -1 becomes 255.
    EXPECT_EQ(p->lowlightLineColor[0], 0);
    EXPECT_EQ(p->lowlightLineColor[1], 9);
    EXPECT_EQ(p->lowlightLineColor[2], 255);
    EXPECT_EQ(p->scratchContrast, 1.0f);
    EXPECT_EQ(p->imageContrast, 0.0f);
    EXPECT_EQ(p->brightnessBias, -1.0f);
    EXPECT_EQ(p->absoluteVariation, 1);
    EXPECT_EQ(p->brightColoredLines, 0);
    // The script does not set this control, so the 1 from the loaded record must survive the
    // accept.
    EXPECT_EQ(p->linesInHighlights, 1);
    EXPECT_EQ(p->alternateContrast, 1);
}
