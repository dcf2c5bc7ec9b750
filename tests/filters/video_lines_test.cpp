#include "filters/video_lines.h"

#include <gtest/gtest.h>

#include "common/memory.h"
#include "filter_test_host.h"
#include "standin/module/records.h"

namespace {
constexpr char Server[] = "Glimmerkit_VideoLines";

class VideoLines : public FilterTest {
protected:
    Handler filter = HandlerOf("ImageFilterHandler", Server);

    // The channel of each band coordinate after the filter: `count` rows (or columns) of
    // `value`, checked on red, green and blue alike, alpha untouched.
    std::vector<int> Bands(const std::string &record, std::uint8_t value, int count,
                           bool vertical = false) {
        const std::vector<std::uint8_t> values(static_cast<std::size_t>(count), value);
        const auto job = Run(Server, {record}, Strip(values, !vertical));
        std::vector<int> out;
        for (std::int32_t t = 0; t < count; ++t) {
            const Rgba p = vertical ? PixelOf(job->output(), t, 0) : PixelOf(job->output(), 0, t);
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[0], p[2]);
            EXPECT_EQ(p[3], 200) << "alpha";
            out.push_back(p[0]);
        }
        return out;
    }
};

using Ints = std::vector<int>;
}  // namespace

TEST_F(VideoLines, HardBands) {
    const struct {
        const char *record;
        std::uint8_t value;
        Ints rows;
    } cases[] = {
        {"1 0 25 0", 100, {100, 75, 100, 75}},  // defaults: odd rows 25 darker
        {"1 0 25 0", 10, {10, 0, 10, 0}},       // stopping at 0
        {"2 20 20 0", 100, {120, 120, 80, 80, 120, 120}},
        {"2 20 20 1", 100, {80, 80, 120, 120, 80, 80}},  // inverted
        {"2 20 20 0", 250, {255, 255, 230, 230, 255, 255}},
        {"1 0 400 0", 255, {255, 0, 255, 0}},           // loaded as stored: all dark bands black
        {"1 0 25 2", 100, {100, 75, 100, 75}},          // soft with f = 1 is drawn hard
        {"3 5 5 8", 100, {105, 105, 105, 95, 95, 95}},  // unknown bits do nothing
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Bands(c.record, c.value, static_cast<int>(c.rows.size())), c.rows) << c.record;
    }
}

TEST_F(VideoLines, VerticalBandsFollowTheColumns) {
    EXPECT_EQ(Bands("2 20 20 4", 100, 6, true), (Ints{120, 120, 80, 80, 120, 120}));
    EXPECT_EQ(Bands("2 20 20 5", 100, 6, true), (Ints{80, 80, 120, 120, 80, 80}));
    EXPECT_EQ(Bands("1 0 400 4", 255, 4, true), (Ints{255, 0, 255, 0}));
    EXPECT_EQ(Bands("1 1000 0 4", 0, 4, true), (Ints{255, 0, 255, 0}));
    // Columns past the first few hundred follow the same pattern.
    const Ints wide = Bands("1 20 20 4", 100, 600, true);
    for (int x = 0; x < 600; ++x) EXPECT_EQ(wide[x], x % 2 == 0 ? 120 : 80) << "column " << x;
    // Every row of a column is treated alike.
    const auto job = Run(Server, {"1 0 25 4"}, Filled(2, 3, {100, 50, 20, 9}));
    for (std::int32_t y = 0; y < 3; ++y) {
        EXPECT_EQ(PixelOf(job->output(), 0, y), (Rgba{100, 50, 20, 9}));
        EXPECT_EQ(PixelOf(job->output(), 1, y), (Rgba{75, 25, 0, 9}));
    }
}

TEST_F(VideoLines, SoftBandsFollowTriangleWaves) {
    // f = 10, D = 50: darkening 0 on row 0, 50 on row 5 (100 -> 50), 0 again on row 10.
    const Ints soft = Bands("10 0 50 2", 100, 11);
    EXPECT_EQ(soft[0], 100);
    EXPECT_EQ(soft[5], 50);
    EXPECT_EQ(soft[10], 100);
    EXPECT_EQ(soft[1], 90);  // 1 / 5 x 50 = 10
    // Inverted: the darkening starts at its peak.
    EXPECT_EQ(Bands("10 0 50 3", 100, 1)[0], 50);
    // f = 5, B = D = 7: the bright wave is shifted by 5 / 2 = 2 pixels, not 2.5.
    // Row 0: dark 0, bright 2 / 2.5 x 7 = 5.6; row 1: 2.8 and 5.6; row 2: 5.6 and 2.8;
    // row 3: 5.6 and 0; row 4: 2.8 and 2.8.
    EXPECT_EQ(Bands("5 7 7 2", 100, 5), (Ints{105, 102, 96, 94, 99}));
}

TEST_F(VideoLines, SoftWavesStepByWholeLevels) {
    // The waves are 64-bit but for m and half: f = 10, D = 50 darkens row y by 10y up to row 5
    // and by 10 (10 - y) after it, exactly (3 / 5 x 50 = 30, so 31 - 30 leaves 1, not 0).
    const auto horizontal = Run(Server, {"10 0 50 2"}, Filled(1, 10, {31, 35, 100, 200}));
    const Rgba rows[] = {{31, 35, 100, 200}, {21, 25, 90, 200}, {11, 15, 80, 200}, {1, 5, 70, 200},
                         {0, 0, 60, 200},    {0, 0, 50, 200},   {0, 0, 60, 200},   {1, 5, 70, 200},
                         {11, 15, 80, 200},  {21, 25, 90, 200}};
    for (std::int32_t y = 0; y < 10; ++y) {
        EXPECT_EQ(PixelOf(horizontal->output(), 0, y), rows[y]) << "row " << y;
    }
    // f = 19, D = 95, vertical: half = 9.5, so column x is darkened by x / 9.5 x 95 = 10x,
    // exactly (columns 3 and 6 give 70 and 40, not 71 and 41).
    EXPECT_EQ(Bands("19 0 95 6", 100, 10, true), (Ints{100, 90, 80, 70, 60, 50, 40, 30, 20, 10}));
}

TEST_F(VideoLines, SoftTruncatesPerColumnVerticallyAndTwicePerPixelHorizontally) {
    // f = 4, B = D = 5 at coordinate 1: both waves are 2.5.
    EXPECT_EQ(Bands("4 5 5 6", 10, 2, true)[1], 10);  // 10 + 2 - 2
    EXPECT_EQ(Bands("4 5 5 2", 10, 2)[1], 9);         // trunc(10 - 2.5) = 7, trunc(7 + 2.5)
}

TEST_F(VideoLines, VerticalPassWithoutMemoryWritesNothing) {
    for (int allowed : {0, 1}) {
        OwnedInstance instance(filter, filter.Create());
        filter.Load(instance.get(), {"1 0 25 4"});
        FrameJob job(Filled(3, 2, {1, 2, 3, 4}), 0.0);
        FailAllocationsAfter(allowed);
        filter.Process(instance.get(), job.job());
        FailAllocationsAfter(-1);
        EXPECT_EQ(job.rgbCalls(), 0) << allowed;
        EXPECT_EQ(job.alphaCalls(), 0);
        EXPECT_FALSE(job.progress().started);
    }
}

TEST_F(VideoLines, ProgressEveryTenRowsBothWays) {
    for (const char *record : {"1 0 25 0", "1 0 25 4"}) {
        const auto job = Run(Server, {record}, Filled(3, 11, {1, 2, 3, 4}));
        EXPECT_EQ(job->progress().total, 11u);
        EXPECT_EQ(job->progress().steps, (std::vector<std::uint32_t>{10, 10}));
        EXPECT_TRUE(job->progress().done);
        EXPECT_EQ(job->rgbCalls(), 33);
    }
}

TEST_F(VideoLines, StoredRecord) {
    ExpectFreshRecords(filter, {"1 0 25 0"}, {64});
    ExpectRoundTrips(filter,
                     {
                         // Frequency 0 becomes 1; no clamping.
                         {{"0 300 400 65535"}, {"1 300 400 65535"}},
                         {{"7 3"}, {"7 3 25 0"}},
                         {{"x 3"}, {"1 0 25 0"}},
                         // Decimal only: the hexadecimal form is not read as 0.
                         {{"4 0x10 3"}, {"4 0 25 0"}},
                         {{"65537 1 1 1"}, {"1 1 1 1"}},  // low 16 bits
                     },
                     AlsoCopied::Yes);
}

TEST_F(VideoLines, ServesVersionTwoOnly) {
    const ServerRow &row = Row("ImageFilterHandler", Server);
    for (std::int32_t version : {1, 3, 4}) {
        ImageFilterHandler record{};
        EXPECT_EQ(row.activate(version, HostContext::Global, &record, nullptr), StatusBadVersion);
        EXPECT_EQ(record.create, nullptr);
    }
    ImageFilterHandler record{};
    EXPECT_EQ(row.activate(2, HostContext::Global, &record, nullptr), StatusOk);
    EXPECT_NE(record.process, nullptr);
    EXPECT_EQ(record.flags(nullptr), 0u);
    EXPECT_STREQ(record.description(nullptr), "Glimmerkit - Video lines");
    EXPECT_EQ(record.useItems, nullptr);
    EXPECT_EQ(record.changeID, nullptr);
}

TEST_F(VideoLines, PanelShowsAndStoresTheSettings) {
    OwnedInstance instance(filter, filter.Create());
    filter.Load(instance.get(), {"3 4 5 13"});  // vertical, invert, bit 8
    EXPECT_EQ(RunInterface("ImageFilterInterface", Server, instance.get(),
                           {Set("Type:", "Horizontal"), Set("Line frequency (pixels): ", "0"),
                            Set("Bright variance: ", "300"), Set("Dark variance: ", "65537"),
                            Set("Invert lines", "0"), Set("Soft lines", "1")}),
              StatusOk);
    const PanelState *panel = ExpectOpenedPanel("Glimmerkit - Video lines",
                                                {{ControlTypeChoice, "Type:"},
                                                 {ControlTypeNumber, "Line frequency (pixels): "},
                                                 {ControlTypeNumber, "Bright variance: "},
                                                 {ControlTypeNumber, "Dark variance: "},
                                                 {ControlTypeBool, "Invert lines"},
                                                 {ControlTypeBool, "Soft lines"}});
    ASSERT_NE(panel, nullptr);
    // Shown as loaded: vertical, 3, 4, 5, invert on, soft off.
    EXPECT_EQ(panel->controls[0]->choices, (std::vector<std::string>{"Horizontal", "Vertical"}));
    // Frequency 0 becomes 1, 300 becomes 255, 65537 keeps its low 16 bits (1).
    EXPECT_EQ(filter.Save(instance.get()), std::vector<std::string>{"1 255 1 10"});

    EXPECT_EQ(RunInterface("ImageFilterInterface", Server, instance.get(),
                           {Set("Type:", "Vertical"), Cancel()}),
              StatusOk);
    EXPECT_EQ(filter.Save(instance.get()), std::vector<std::string>{"1 255 1 10"});
    EXPECT_EQ(
        RunInterface("ImageFilterInterface", Server, instance.get(), {Set("Type:", "Vertical")}),
        StatusOk);
    EXPECT_EQ(filter.Save(instance.get()), std::vector<std::string>{"1 255 1 14"});
}

TEST_F(VideoLines, PanelShowsTheInstanceValues) {
    OwnedInstance instance(filter, filter.Create());
    filter.Load(instance.get(), {"3 4 5 5"});
    EXPECT_EQ(RunInterface("ImageFilterInterface", Server, instance.get(), {Cancel()}), StatusOk);
    const PanelState *panel = host->panels().LastOpened();
    ASSERT_NE(panel, nullptr);
    const int shown[] = {1, 3, 4, 5, 1, 0};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(panel->controls[i]->integer, shown[i]) << i;
}
