/*
 * Runs the video noise filter over small frames and compares the pixels with noise levels worked
 * out by a second copy of the random generator. The generator's state lives outside the filter
 * instance, so a test seeds it, runs the filter, then predicts the output from the same seed.
 * Reading the next level after a run shows how many draws the frame used. Later tests cover the
 * control object, stored records, copying, the panel, and runs without a host service or without
 * memory.
 */
#include "filters/video_noise.h"

#include <gtest/gtest.h>

#include "common/memory.h"
#include "filter_test_host.h"
#include "standin/module/records.h"

namespace {
constexpr char Server[] = "Glimmerkit_VideoNoise";

// The generator's rule, kept apart from the module's: the noise levels from a state on.
std::vector<int> Levels(std::uint32_t state, int count) {
    std::vector<int> levels;
    for (int i = 0; i < count; ++i) {
        // The arithmetic wraps at 32 bits by design. From state 1 the new state is 214013 +
        // 2531011 = 2745024, and 2745024 >> 16 = 41, the first level.
        state = state * 214013u + 2531011u;
        // The remainder by 256 is the low 8 bits of the 15-bit draw, so it can be compared with
        // NoiseRandom() & 0xFF.
        levels.push_back(static_cast<int>((state >> 16) & 0x7FFF) % 256);
    }
    return levels;
}

// A state from which the next level is `level`.
std::uint32_t StateBefore(int level) {
    // The search ends only for a level from 0 to 255, since Levels yields no other values.
    for (std::uint32_t state = 1;; ++state) {
        if (Levels(state, 1)[0] == level) return state;
    }
}

class VideoNoise : public FilterTest {
protected:
    Handler filter = HandlerOf("ImageFilterHandler", Server);

    // The pixels of a strip of the values after the filter, from generator state `state`.
    std::vector<Rgba> Noisy(const std::vector<std::string> &records,
                            const std::vector<std::uint8_t> &values, std::uint32_t state = 1) {
        // Seeded before Run creates and loads the instance, so the expected pixels also prove that
        // neither step draws.
        SeedNoiseRandom(state);
        const auto job = Run(Server, records, Strip(values));
        std::vector<Rgba> out;
        for (std::int32_t x = 0; x < job->output().width; ++x)
            out.push_back(PixelOf(job->output(), x, 0));
        return out;
    }

    // The generator outlives each fixture, so its state is put back to 1 and no test inherits
    // another's position in the sequence.
    void TearDown() override { SeedNoiseRandom(1); }
};

// The default alpha of 200 is the one Strip writes, so comparing with Grey also checks that alpha
// is untouched.
Rgba Grey(int level, int alpha = 200) {
    const auto v = static_cast<std::uint8_t>(level);
    return {v, v, v, static_cast<std::uint8_t>(alpha)};
}
}  // namespace

TEST_F(VideoNoise, FirstLevelAfterLoadIs41) {
    EXPECT_EQ(Levels(1, 1)[0], 41);
    SeedNoiseRandom(1);
    EXPECT_EQ(NoiseRandom(), 41u);
    // The second record holds the axis, the colored flag and the constant strength in percent.
    EXPECT_EQ(Noisy({"", "0 0 100"}, {0}), std::vector<Rgba>{Grey(41)});
}

TEST_F(VideoNoise, GreyNoiseByStrength) {
    const std::vector<int> n = Levels(1, 3);
    // 100 % and more: the level itself, equal on the three channels.
    EXPECT_EQ(Noisy({"", "0 0 100"}, {7, 8, 9}),
              (std::vector<Rgba>{Grey(n[0]), Grey(n[1]), Grey(n[2])}));
    // The strength is capped at 100 %. Uncapped, 250 % would turn the first pixel into 41 x 2.5 -
    // 7 x 1.5 = 92 instead of 41.
    EXPECT_EQ(Noisy({"", "0 0 250"}, {7, 8, 9}),
              (std::vector<Rgba>{Grey(n[0]), Grey(n[1]), Grey(n[2])}));
    // 0 % and below: unchanged.
    for (const char *record : {"0 0 0", "0 0 -20"}) {
        EXPECT_EQ(Noisy({"", record}, {7, 8}), (std::vector<Rgba>{Grey(7), Grey(8)})) << record;
    }
    // 50 % with c = 100 and n = 201: 100.5 + 50 = 150.5, stored as 150.
    EXPECT_EQ(Noisy({"", "0 0 50"}, {100}, StateBefore(201)), std::vector<Rgba>{Grey(150)});
}

TEST_F(VideoNoise, ColoredNoiseDrawsPerChannel) {
    // Two pixels take six levels, drawn red, green, blue for one pixel before the next.
    const std::vector<int> n = Levels(1, 6);
    const auto level = [&](int i) {
        return static_cast<std::uint8_t>(n[static_cast<std::size_t>(i)]);
    };
    EXPECT_EQ(Noisy({"", "0 1 100"}, {7, 8}),
              (std::vector<Rgba>{{level(0), level(1), level(2), 200},
                                 {level(3), level(4), level(5), 200}}));
    EXPECT_EQ(Noisy({"", "0 9 -20"}, {7}), std::vector<Rgba>{Grey(7)});
    // 50 %: n x 0.5 + 100 x 0.5 for each channel's own level.
    const std::uint32_t state = StateBefore(201);
    const std::vector<int> m = Levels(state, 3);
    const auto half = [&](int i) {
        // Integer division drops the half just as storing the pixel does: (201 + 100) / 2 = 150
        // for 150.5.
        return static_cast<std::uint8_t>((m[static_cast<std::size_t>(i)] + 100) / 2);
    };
    EXPECT_EQ(Noisy({"", "0 1 50"}, {100}, state),
              (std::vector<Rgba>{{half(0), half(1), half(2), 200}}));
}

TEST_F(VideoNoise, WideFramesDrawInPixelOrder) {
    // Rows wider than the filter's working chunks, of widths that leave every kind of
    // remainder; at 100 % each channel is its draw's level.
    for (const std::int32_t width : {600, 263, 5}) {
        for (const bool colored : {false, true}) {
            const std::int32_t height = 3;
            const int perPixel = colored ? 3 : 1;
            // The extra level is the one that must follow the frame's last draw; it is checked
            // once the pixels have been compared.
            const std::vector<int> n = Levels(1, width * height * perPixel + 1);
            SeedNoiseRandom(1);
            const auto job = Run(Server, {"", colored ? "0 1 100" : "0 0 100"},
                                 Filled(width, height, {7, 8, 9, 200}));
            for (std::int32_t y = 0; y < height; ++y) {
                for (std::int32_t x = 0; x < width; ++x) {
                    // Index of the pixel's first draw, counting row by row: at width 5, colored,
                    // pixel (2, 1) starts at (5 + 2) x 3 = 21.
                    const std::size_t first = static_cast<std::size_t>((y * width + x) * perPixel);
                    const auto level = [&](int c) {
                        return static_cast<std::uint8_t>(n[first + (colored ? c : 0)]);
                    };
                    ASSERT_EQ(PixelOf(job->output(), x, y),
                              (Rgba{level(0), level(1), level(2), 200}))
                        << width << (colored ? " coloured" : " grey") << " at " << x << ", " << y;
                }
            }
            // Matching pixels alone would not reveal surplus draws made after the last pixel; this
            // does.
            EXPECT_EQ(static_cast<int>(NoiseRandom() & 0xFF), n.back()) << width;
        }
    }
}

TEST_F(VideoNoise, ColoredNoiseNarrowsOnlyTheStrength) {
    // 10 %: s' = 0.1 as a 32-bit float, 0.100000001490116..., a little above 0.1; the blend is
    // 64-bit. The first levels are 41, 35 (18467 mod 256) and 190 (6334 mod 256):
    // red 41 s' + 41 (1 - s') = 41; green 45 - 10 s' = 43.99999998...; blue 200 - 10 s' =
    // 198.99999998... (a single-precision blend would give 40, 44 and 199).
    ASSERT_EQ(Levels(1, 3), (std::vector<int>{41, 35, 190}));
    SeedNoiseRandom(1);
    const auto job = Run(Server, {"", "0 1 10"}, Filled(1, 1, {41, 45, 200, 255}));
    // Storing truncates, which makes the tiny excess in s' visible: an exact 0.1 would give 44 and
    // 199 here.
    EXPECT_EQ(PixelOf(job->output(), 0, 0), (Rgba{41, 43, 198, 255}));
}

TEST_F(VideoNoise, DrawsWhateverTheStrength) {
    const struct {
        const char *record;
        int draws;
    } cases[] = {{"0 0 0", 4}, {"0 0 -20", 4}, {"0 1 0", 12}, {"0 1 150", 12}};
    // Four pixels cost 4 draws in grey and 12 in color even where the strength leaves the picture
    // unchanged, so changing the strength does not shift the noise that follows.
    for (const auto &c : cases) {
        SeedNoiseRandom(1);
        Run(Server, {"", c.record}, Filled(2, 2, {1, 2, 3, 4}));
        // The next level is the one after the frame's draws.
        EXPECT_EQ(static_cast<int>(NoiseRandom() & 0xFF), Levels(1, c.draws + 1).back())
            << c.record;
    }
}

TEST_F(VideoNoise, ControlObjectDrivesTheStrength) {
    UseScene(R"({"objects": [{"name": "Snow", "position": [0, 0, 30]}]})");
    // Axis Z reads 30: 41 x 0.3 + 100 x 0.7 = 82.3.
    EXPECT_EQ(Noisy({"Snow", "2 0 0"}, {100}), std::vector<Rgba>{Grey(82)});
    // Axis X reads 0: unchanged, the constant being ignored.
    EXPECT_EQ(Noisy({"Snow", "0 0 100"}, {100}), std::vector<Rgba>{Grey(100)});
    // A damaged axis acts as X.
    EXPECT_EQ(Noisy({"Snow", "9 0 100"}, {100}), std::vector<Rgba>{Grey(100)});
}

TEST_F(VideoNoise, WithoutItemInfoTheFramePassesWithoutDraws) {
    const Handler handler = HandlerOf("ImageFilterHandler", Server);
    OwnedInstance instance(handler, handler.Create());
    handler.Load(instance.get(), {"", "0 0 100"});
    // Withdrawn after the load, so only the processing goes without the service. Run does both in
    // one call and could not be used here.
    host->Withdraw(ServiceItemInfo);
    const Frame frame = Filled(2, 12, {1, 2, 3, 4});
    SeedNoiseRandom(1);
    FrameJob job(frame, 0.0);
    handler.Process(instance.get(), job.job());
    EXPECT_EQ(job.output().pixels, frame.pixels);
    // Twelve rows report two full steps of ten, so the steps may add up to more than the height.
    EXPECT_EQ(job.progress().steps, (std::vector<std::uint32_t>{10, 10}));
    EXPECT_TRUE(job.progress().done);
    // Still the first level from state 1, so nothing was drawn.
    EXPECT_EQ(NoiseRandom(), 41u);
}

TEST_F(VideoNoise, StoredRecordsCopyAndItems) {
    UseScene(R"({"objects": [{"name": "A"}, {"name": "B"}]})");
    const ItemId a = host->scene.FindByName(ItemKindObject, "A")->id;
    const ItemId b = host->scene.FindByName(ItemKindObject, "B")->id;
    ExpectFreshRecords(filter, {"", "0 0 0"}, {0, 64});
    // Reading stops at the first field that does not parse: "1 x 3" keeps axis 1 and never reaches
    // the 3. A name absent from the scene is saved back empty.
    ExpectRoundTrips(filter, {
                                 {{"B", "2 1 12.5"}, {"B", "2 1 12.5"}},
                                 {{"Ghost", "1 x 3"}, {"", "1 0 0"}},
                                 {{"A", "0 7 -1e-7"}, {"A", "0 7 -1e-007"}},
                                 {{"A"}, {"A", "0 0 0"}},
                                 // Numbers are decimal: nan and a hexadecimal float are not read.
                                 {{"A", "1 1 nan"}, {"A", "1 1 0"}},
                                 {{"A", "2 0 0x1p3"}, {"A", "2 0 0"}},
                             });

    OwnedInstance instance(filter, filter.Create());
    EXPECT_EQ(filter.UseItems(instance.get()), nullptr);

    filter.Load(instance.get(), {"A", "2 1 5"});
    OwnedInstance copy(filter, filter.Create());
    filter.Copy(instance.get(), copy.get());
    // The copy carries the object's id but not its name, as the item list below shows.
    EXPECT_TRUE(static_cast<VideoNoiseInstance *>(copy.get())->noiseObjectName.Empty());
    const ItemId *list = filter.UseItems(copy.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], a);
    EXPECT_EQ(list[1], 0u);
    // Old and new id in turn, ended by 0. Saving then writes "B", a name the copy was never given,
    // so it is found from the id.
    const ItemId change[] = {a, b, 0};
    filter.filter.changeID(copy.get(), change);
    EXPECT_EQ(filter.Save(copy.get()), (std::vector<std::string>{"B", "2 1 5"}));
}

TEST_F(VideoNoise, PanelShowsAndStoresTheSettings) {
    UseScene(R"({"objects": [{"name": "A"}]})");
    OwnedInstance instance(filter, filter.Create());
    EXPECT_EQ(RunInterface("ImageFilterInterface", Server, instance.get(),
                           {Set("Noise strength control object:", "A"),
                            Set("Noise strength control axis:", "Y axis"),
                            Set("Constant noise value (%):", "33.3"), Set("Colored noise", "1")}),
              StatusOk);
    ExpectOpenedPanel("Glimmerkit - Video Noise",
                      {{ControlTypeItemList, "Noise strength control object:"},
                       {ControlTypePopup, "Noise strength control axis:"},
                       {ControlTypeFloat, "Constant noise value (%):"},
                       {ControlTypeBool, "Colored noise"}});
    EXPECT_EQ(filter.Save(instance.get()), (std::vector<std::string>{"A", "1 1 33.3"}));

    EXPECT_EQ(RunInterface("ImageFilterInterface", Server, instance.get(),
                           {Set("Colored noise", "0"), Cancel()}),
              StatusOk);
    // Cancel discards the edit, so the colored flag is still 1.
    EXPECT_EQ(filter.Save(instance.get()), (std::vector<std::string>{"A", "1 1 33.3"}));

    host->Withdraw(DrawFuncsName);
    EXPECT_EQ(RunInterface("ImageFilterInterface", Server, instance.get()), StatusServiceMissing);
    // Must stop the test here, as back() on an empty list is undefined.
    ASSERT_FALSE(host->messages.empty());
    EXPECT_EQ(host->messages.back().lines[0], "Unable to activate panel DRAWFUNCS!");
}

TEST_F(VideoNoise, SameNoiseWithoutMemoryForTheMixTable) {
    for (const char *record : {"0 0 37.5", "0 1 62.5"}) {
        OwnedInstance instance(filter, filter.Create());
        filter.Load(instance.get(), {"", record});
        const Frame frame = Filled(16, 16, {0, 128, 255, 9});
        SeedNoiseRandom(7);
        FrameJob withTable(frame, 0.0);
        filter.Process(instance.get(), withTable.job());
        // Seeded again because the first run moved the generator on; otherwise the two frames
        // would differ whatever the memory.
        SeedNoiseRandom(7);
        FrameJob without(frame, 0.0);
        // Set after the job is built, so that only allocations made while processing fail, from
        // the very first one.
        FailAllocationsAfter(0);
        filter.Process(instance.get(), without.job());
        // Lifted before the comparison, so later allocations succeed again.
        FailAllocationsAfter(-1);
        EXPECT_EQ(without.output().pixels, withTable.output().pixels) << record;
    }
}
