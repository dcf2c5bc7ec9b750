#include "shaders/pencil_filter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "shaders/pencil_scratch.h"
#include "standin/frames/frames.h"
#include "standin/module/records.h"
#include "support/test_host.h"

namespace {
// A record as the surface pass leaves it with its defaults (black lines, no ambient).
PencilScratchRecord Strength(std::uint8_t variation) {
    PencilScratchRecord r{};
    r.variation = variation;
    return r;
}

PencilScratchRecord WithColours(PencilScratchRecord r, std::initializer_list<int> lowLine,
                                std::initializer_list<int> highLine = {0, 0, 0},
                                std::initializer_list<int> lowAmbient = {0, 0, 0},
                                std::initializer_list<int> highAmbient = {0, 0, 0}) {
    auto put = [](std::uint8_t *to, std::initializer_list<int> rgb) {
        int i = 0;
        for (int c : rgb) to[i++] = static_cast<std::uint8_t>(c);
    };
    put(r.lowlightLineColor, lowLine);
    put(r.highlightLineColor, highLine);
    put(r.lowlightAmbientColor, lowAmbient);
    put(r.highlightAmbientColor, highAmbient);
    return r;
}

Frame Grey(std::int32_t width, std::int32_t height, std::uint8_t level) {
    Frame frame(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t *p = frame.At(x, y);
            p[0] = p[1] = p[2] = level;
            p[3] = static_cast<std::uint8_t>(10 * x + y);
        }
    }
    return frame;
}

class PencilFilter : public HostTest {
protected:
    // A block of `count` records without variation, made as the surface pass makes it.
    void MakeBlock(std::size_t count) {
        host->renderMemory.erase(PencilScratchName);
        PencilScratchBlock::Create(RenderMemory(), static_cast<std::int32_t>(count), 1);
    }
    static const RenderMemoryFuncs *RenderMemory() {
        return static_cast<const RenderMemoryFuncs *>(HostContext::Global(ServiceRenderMemory, 0));
    }
    void Put(std::size_t index, const PencilScratchRecord &r) {
        std::memcpy(host->renderMemory.at(PencilScratchName).data() + index * 16, &r, 16);
    }
    const std::vector<unsigned char> &Block() { return host->renderMemory.at(PencilScratchName); }

    // The frame through a filter instance loaded from `record` ("" keeps the defaults).
    Frame Run(const Frame &input, const std::string &record = "") {
        Instance instance = filter.Create();
        OwnedInstance owned(filter, instance);
        if (!record.empty()) filter.Load(instance, {record});
        FrameJob job(input, 0.0);
        filter.Process(instance, job.job());
        lastProgress = job.progress();
        return job.output();
    }

    // The colour of a one-pixel frame of colour rgb with record r.
    std::array<int, 3> Pixel(const PencilScratchRecord &r, std::array<int, 3> rgb,
                             const std::string &record = "") {
        MakeBlock(1);
        Put(0, r);
        Frame frame(1, 1);
        for (int i = 0; i < 3; ++i) frame.At(0, 0)[i] = static_cast<std::uint8_t>(rgb[i]);
        const Frame out = Run(frame, record);
        return {out.At(0, 0)[0], out.At(0, 0)[1], out.At(0, 0)[2]};
    }

    Handler filter = HandlerOf("ImageFilterHandler", "Glimmerkit_PencilShader");
    ProgressLog lastProgress;
};

using Rgb = std::array<int, 3>;
}  // namespace

// Brightness of grey 128: 384 x 0.33333334 x 0.003921569 = M = 0.50196; of grey 64, 0.25098;
// of grey 32, 0.12549. W = (255 - v) x 0.003921569.
TEST_F(PencilFilter, WorkedPixels) {
    PencilScratchRecord contrast = Strength(128);
    contrast.imageContrast = 128;  // K = 1 / (1 - 0.50196) = 2.00787
    PencilScratchRecord alternate = contrast;
    alternate.lineFlags = PencilAlternateContrast;
    PencilScratchRecord hard = Strength(255);
    hard.imageContrast = 255;
    const struct {
        const char *what;
        PencilScratchRecord record;
        Rgb in, out;
    } cases[] = {
        // T = M: 128 x 0.50196 = 64.25, then 64 x 0.50196 = 32.13.
        {"strongest line", Strength(255), {128, 128, 128}, {32, 32, 32}},
        // W = 0.996: T clamps to 1.
        {"faintest line", Strength(1), {128, 128, 128}, {128, 128, 128}},
        {"no record", Strength(0), {128, 10, 200}, {128, 10, 200}},
        // T = 0.50196 + 0.25098: 64 x 0.75294 = 48.19, 48 x 0.75294 = 36.14.
        {"middle line on grey 64", Strength(127), {64, 64, 64}, {36, 36, 36}},
        // K = 99864.4 drives T to 1 above brightness 0.5 and to 0 below it.
        {"hard edge, bright", hard, {128, 128, 128}, {128, 128, 128}},
        {"hard edge, dark", hard, {127, 127, 127}, {0, 0, 0}},
        // T = 2.00787 x (0.49804 + 0.12549 - 0.5) + 0.5 = 0.74803: 23.94, then 17.20.
        {"contrast", contrast, {32, 32, 32}, {17, 17, 17}},
        // M' = 2.00787 x (0.12549 - 0.5) + 0.5 < 0 gives 0; T = W = 0.49804: 15.94, then 7.47.
        {"alternate contrast", alternate, {32, 32, 32}, {7, 7, 7}},
    };
    for (const auto &c : cases) EXPECT_EQ(Pixel(c.record, c.in), c.out) << c.what;
}

TEST_F(PencilFilter, LineColours) {
    // Grey 128, v = 255: T = 0.50196, 1 - T = 0.49804; the pixel is 64 before the blend.
    PencilScratchRecord line = WithColours(Strength(255), {200, 100, 0}, {255, 255, 255});
    // Darkened by M: (100, 50, 0); 100 x 0.49804 + 64 x 0.50196 = 81.93, 50 -> 57.03, 0 -> 32.13.
    EXPECT_EQ(Pixel(line, {128, 128, 128}), (Rgb{81, 57, 32}));

    PencilScratchRecord bright = line;
    bright.lineFlags = PencilBrightColoredLines;
    // 200 x 0.49804 + 32.13 = 131.73; 100 -> 81.93.
    EXPECT_EQ(Pixel(bright, {128, 128, 128}), (Rgb{131, 81, 32}));

    PencilScratchRecord highlights = WithColours(Strength(255), {0, 0, 0}, {255, 128, 0});
    highlights.lineFlags = PencilLinesInHighlights;
    // Q = M = 0.50196 over 32: 255 x Q + 32 x 0.49804 = 143.94; 128 -> 80.19; 0 -> 15.94.
    EXPECT_EQ(Pixel(highlights, {128, 128, 128}), (Rgb{143, 80, 15}));
}

TEST_F(PencilFilter, AmbientColours) {
    // a = L = 0.50196: low ambient x 0.49804 = (49, 24, 0) added: (177, 152, 128);
    // M = 457 / 765 = 0.59739, twice: 105.74 -> 62.73, 90.80 -> 53.76, 76.46 -> 45.40.
    EXPECT_EQ(
        Pixel(WithColours(Strength(255), {0, 0, 0}, {0, 0, 0}, {100, 50, 0}), {128, 128, 128}),
        (Rgb{62, 53, 45}));

    // Bias 127 (1.0): a clamps to 1, so no low ambient and the full high ambient (60, 30, 0),
    // h = 0.11765: 128 x 0.88235 = 112.94, plus the ambient; T is then above 1.
    PencilScratchRecord biased =
        WithColours(Strength(255), {0, 0, 0}, {0, 0, 0}, {100, 100, 100}, {60, 30, 0});
    biased.brightnessBias = 127;
    EXPECT_EQ(Pixel(biased, {128, 128, 128}), (Rgb{172, 142, 112}));
}

TEST_F(PencilFilter, SolidBackground) {
    // The background replaces the rendered colour; M still comes from the render:
    // 255 x 0.50196 = 128.00, then 128 x 0.50196 = 64.25.
    EXPECT_EQ(Pixel(Strength(255), {128, 128, 128}, "255 255 255 1"), (Rgb{64, 64, 64}));
    // Record-less pixels take it whole; only the low bytes count.
    EXPECT_EQ(Pixel(Strength(0), {128, 10, 200}, "255 256 258 1"), (Rgb{255, 0, 2}));
}

TEST_F(PencilFilter, FrameKeepsAlphaReportsProgressAndClearsTheBlock) {
    MakeBlock(3 * 25);
    for (std::size_t i = 0; i < 3 * 25; ++i) Put(i, Strength(255));
    const Frame out = Run(Grey(3, 25, 128));
    for (std::int32_t y = 0; y < 25; ++y) {
        for (std::int32_t x = 0; x < 3; ++x) {
            EXPECT_EQ(out.At(x, y)[0], 32);
            EXPECT_EQ(out.At(x, y)[3], 10 * x + y);
        }
    }
    EXPECT_TRUE(lastProgress.started);
    EXPECT_EQ(lastProgress.total, 25u);
    EXPECT_EQ(lastProgress.steps, (std::vector<std::uint32_t>{10, 10, 10}));
    EXPECT_TRUE(lastProgress.done);
    EXPECT_EQ(Block(), std::vector<unsigned char>(3 * 25 * 16, 0));
}

TEST_F(PencilFilter, WithoutBlockTheFramePassesThrough) {
    const Frame input = Grey(2, 12, 90);
    for (const bool withService : {true, false}) {
        HostContext other(host->scene);
        other.quietMessages = true;
        if (!withService) other.Withdraw(ServiceRenderMemory);
        const Frame out = Run(input, "255 255 255 1");  // solid background does not apply
        EXPECT_EQ(out.pixels, input.pixels) << withService;
        EXPECT_EQ(lastProgress.steps, (std::vector<std::uint32_t>{10, 10})) << withService;
        EXPECT_TRUE(lastProgress.done);
        EXPECT_TRUE(other.renderMemory.empty());
    }
}

TEST_F(PencilFilter, BlockItDidNotMakePassesTheFrameThrough) {
    // The host tells where a block is, not how large it is: a block of that name made by
    // someone else (taken while the module's own is still alive) is neither read nor cleared.
    MakeBlock(4);
    host->renderMemory[PencilScratchName] = std::vector<unsigned char>(4 * 16, 0xFF);
    const Frame input = Grey(2, 2, 128);
    EXPECT_EQ(Run(input, "0 0 255 1").pixels, input.pixels);
    EXPECT_EQ(Block(), std::vector<unsigned char>(4 * 16, 0xFF));
}

TEST_F(PencilFilter, JobLargerThanTheBlockTreatsTheRestAsRecordless) {
    // Two records for a 2 x 2 frame: the second row has none, and only the block is cleared.
    MakeBlock(2);
    Put(0, Strength(255));
    Put(1, Strength(255));
    const Frame out = Run(Grey(2, 2, 128), "0 0 255 1");
    EXPECT_EQ(out.At(0, 0)[0], 0);
    EXPECT_EQ(out.At(1, 0)[2], 64);  // blue background 255: 128.00, then 64.25
    EXPECT_EQ(out.At(0, 1)[2], 255);
    EXPECT_EQ(out.At(1, 1)[0], 0);
    EXPECT_EQ(Block(), std::vector<unsigned char>(2 * 16, 0));
}

TEST_F(PencilFilter, StoredSettings) {
    ExpectFreshRecords(filter, {"255 255 255 0"}, {24});
    ExpectRoundTrips(filter, {
                                 {{"1 2 3 7"}, {"1 2 3 1"}},
                                 {{"70000 0 0 0"}, {"4464 0 0 0"}},
                                 {{"9 x"}, {"9 255 255 0"}},
                                 {{""}, {"255 255 255 0"}},
                             });
}

TEST_F(PencilFilter, ServesVersionTwoOnlyAndCopiesNothing) {
    const ServerRow &row = Row("ImageFilterHandler", "Glimmerkit_PencilShader");
    for (const std::int32_t version : {1, 3, 4}) {
        ImageFilterHandler record{};
        EXPECT_EQ(row.activate(version, HostContext::Global, &record, nullptr), StatusBadVersion);
        EXPECT_EQ(record.create, nullptr);
    }
    EXPECT_EQ(filter.version(), 2);
    EXPECT_EQ(filter.filter.flags(nullptr), 0u);

    Instance source = filter.Create();
    Instance target = filter.Create();
    OwnedInstance ownedSource(filter, source), ownedTarget(filter, target);
    filter.Load(source, {"1 2 3 1"});
    filter.Copy(source, target);
    EXPECT_EQ(filter.Save(target), std::vector<std::string>{"255 255 255 0"});
    EXPECT_EQ(filter.Description(target), "Glimmerkit - Pencil Shader");
}

TEST_F(PencilFilter, PanelStoresBackgroundOnAccept) {
    Instance instance = filter.Create();
    OwnedInstance owned(filter, instance);
    EXPECT_EQ(RunInterface(
                  "ImageFilterInterface", "Glimmerkit_PencilShader", instance,
                  {Set("Solid background for lines", "2"), Set("Background color:", "65537,-1,7")}),
              StatusOk);
    ExpectOpenedPanel(
        "Glimmerkit - Pencil Shader",
        {{ControlTypeBool, "Solid background for lines"}, {ControlTypeRgb, "Background color:"}});
    EXPECT_EQ(filter.Save(instance), std::vector<std::string>{"1 65535 7 1"});

    EXPECT_EQ(RunInterface("ImageFilterInterface", "Glimmerkit_PencilShader", instance,
                           {Set("Solid background for lines", "0"), Cancel()}),
              StatusOk);
    EXPECT_EQ(filter.Save(instance), std::vector<std::string>{"1 65535 7 1"});
}
