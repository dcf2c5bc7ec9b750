// The stand-in host's filter stack, image files, progress bar and the scene's filter list.
#include "standin/frames/filter_stack.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/memory.h"
#include "filters/filter_test_host.h"
#include "standin/frames/progress_bar.h"

// Runs filters over small frames through ApplyFilters and checks that a step leaving pixels unset
// ends in a HostError naming the filter, whether an allocation failed or the filter skipped a
// pixel. A hand-made module supplies the skipping filter, since it needs exact control over which
// pixels are set. The remaining tests cover what surrounds a run: progress reported per step, the
// text bar drawn from a ProgressLog, and the filter list read from a scene's JSON.
TEST_F(FilterTest, FilterStackRefusesAFrameLeftUnfiltered) {
    const Frame frame = Filled(4, 3, {1, 2, 3, 4});
    const std::vector<FilterStep> steps = {
        {&Row("ImageFilterHandler", "Glimmerkit_VideoLines"), {"1 0 25 4"}}};
    FailAllocationsAfter(1);  // the instance, not the column arrays
    try {
        ApplyFilters(module, steps, frame, 0.0);
        // Allocations are restored before FAIL, which returns from the test at once, and again in
        // the handler, so that neither path leaves them failing for the code that follows.
        FailAllocationsAfter(-1);
        FAIL() << "no error";
    } catch (const HostError &e) {
        FailAllocationsAfter(-1);
        EXPECT_STREQ(e.what(), "Glimmerkit_VideoLines left the frame unfiltered");
    }
    // With memory: rows 1 ... are darkened column by column.
    const Frame out = ApplyFilters(module, steps, frame, 0.0);
    EXPECT_EQ(PixelOf(out, 0, 2), (Rgba{1, 2, 3, 4}));
    EXPECT_EQ(PixelOf(out, 1, 2), (Rgba{0, 0, 0, 4}));
}

namespace {
// A module of one image filter that sets pixel 0 twice and pixel 1 never: as many calls as
// the frame has pixels, yet not every pixel.
namespace twice_and_skip {
// Only its address is used, as a handle that is not null; the filter keeps no state, so Destroy
// has nothing to release.
int instance;
Instance Create() { return &instance; }
void Destroy(Instance) {}
void Process(Instance, const FilterJob *job) {
    const std::uint8_t grey[3] = {9, 9, 9};
    for (std::int32_t i = 0; i < job->width * job->height; ++i) {
        // In a 3 x 2 frame the six calls go to pixels 0, 0, 2, 3, 4, 5. Pixel 1 gets neither
        // colour nor alpha, though the number of calls equals the number of pixels.
        const std::int32_t at = i == 1 ? 0 : i;
        job->setRGB(at % job->width, at / job->width, grey);
        job->setAlpha(at % job->width, at / job->width, 255);
    }
}
// The host passes its handler table as local, and the filter's functions are written into it here.
std::int32_t Activate(std::int32_t, HostGlobalFunc, void *local, void *) {
    auto *handler = static_cast<ImageFilterHandler *>(local);
    handler->create = Create;
    handler->destroy = Destroy;
    handler->process = Process;
    return StatusOk;
}
// The header carries no count of servers, so the empty entry marks the end of the list.
ServerEntry servers[] = {{"ImageFilterHandler", "TwiceAndSkip", Activate}, {}};
std::int32_t Startup() { return 1; }
ModuleHeader header = {ModuleSyncWord, ModuleHeaderVersion, ModuleMachineCode, Startup, nullptr,
                       servers};
}  // namespace twice_and_skip
}  // namespace

// The stack counts pixels, not calls: a pixel set twice does not make up for one skipped.
TEST_F(FilterTest, FilterStackRefusesAPixelSkippedThoughAnotherWasSetTwice) {
    const LoadedModule twiceAndSkip = LoadedModule::FromHeader(&twice_and_skip::header);
    const std::vector<FilterStep> steps = {
        {twiceAndSkip.Find("ImageFilterHandler", "TwiceAndSkip"), {}}};
    ASSERT_NE(steps[0].row, nullptr);
    // The same single gap must be noticed among 6 pixels and among 70000.
    for (const auto &[width, height] : {std::pair{3, 2}, std::pair{1000, 70}}) {
        try {
            ApplyFilters(twiceAndSkip, steps, Filled(width, height, {1, 2, 3, 4}), 0.0);
            ADD_FAILURE() << width << " x " << height << ": no error";
        } catch (const HostError &e) {
            EXPECT_STREQ(e.what(), "TwiceAndSkip left the frame unfiltered");
        }
    }
}

TEST_F(FilterTest, FilterStackReportsProgressPerStep) {
    const std::vector<FilterStep> steps = {
        {&Row("ImageFilterHandler", "Glimmerkit_VideoLines"), {}},
        {&Row("ImageFilterHandler", "Glimmerkit_Brightness/Contrast"), {}}};
    std::vector<std::string> done;
    ApplyFilters(module, steps, Filled(2, 2, {1, 2, 3, 4}), 0.0, 0,
                 [&](const FilterStep &step, const ProgressLog &log) {
                     // The callback may also run while a step is under way; counting finished logs
                     // only gives one name per step, in stack order.
                     if (log.done) done.push_back(step.row->serverName);
                 });
    EXPECT_EQ(done, (std::vector<std::string>{"Glimmerkit_VideoLines",
                                              "Glimmerkit_Brightness/Contrast"}));
}

TEST(ProgressBar, TextAndRedrawsOnATerminalOnly) {
    EXPECT_EQ(ProgressBarText("f", 5, 10, 10), "f [#####.....]  50%");
    // A total of 0 shows a full bar instead of dividing by zero, and 30 of 25 is held at 100%.
    EXPECT_EQ(ProgressBarText("f", 0, 0, 4), "f [####] 100%");
    EXPECT_EQ(ProgressBarText("f", 30, 25, 4), "f [####] 100%");

    ProgressLog log;
    std::ostringstream shown, hidden;
    ProgressBar bar(shown, "f", true), off(hidden, "f", false);
    log.started = true;
    log.total = 25;
    bar.Update(log);
    // They add up to 30 of 25, so the bar is drawn as 25 of 25.
    log.steps = {10, 10, 10};  // steps after rows 0, 10 and 20 overshoot the total
    bar.Update(log);
    bar.Note("writing out.png");  // what the work does after the bar
    log.done = true;
    // The finishing update draws the bar without the note and ends the line, so later output
    // starts on a fresh one.
    bar.Update(log);
    off.Update(log);
    off.Note("writing out.png");
    // Each line redrawn from its start, the rest of a longer line before it cleared (ESC [K).
    const std::string clear = "\x1b[K";
    EXPECT_EQ(shown.str(), "\r" + ProgressBarText("f", 0, 25) + clear + "\r" +
                               ProgressBarText("f", 25, 25) + clear + "\r" +
                               ProgressBarText("f", 25, 25) + "  writing out.png" + clear + "\r" +
                               ProgressBarText("f", 25, 25) + clear + "\n");
    EXPECT_EQ(hidden.str(), "");
}

TEST(SceneFilters, ReadInOrderWithClearErrors) {
    const Scene scene =
        Scene::FromJson(R"({"filters": [{"server": "A", "records": ["x", ""]}, {"server": "B"}]})");
    ASSERT_EQ(scene.filters.size(), 2u);
    EXPECT_EQ(scene.filters[0].server, "A");
    EXPECT_EQ(scene.filters[0].records, (std::vector<std::string>{"x", ""}));
    // Leaving out records, or the whole filters member, means an empty list, while an empty string
    // inside records is kept as a record of its own.
    EXPECT_TRUE(scene.filters[1].records.empty());
    EXPECT_TRUE(Scene::FromJson("{}").filters.empty());

    // Each message starts with the path to the faulty value, counting from 0. A missing server is
    // reported at its filter, filters[0], but one of the wrong type at filters[0].server.
    const struct {
        const char *json, *error;
    } cases[] = {
        {R"({"filters": {}})", "filters: expected an array"},
        {R"({"filters": [3]})", "filters[0]: expected an object"},
        {R"({"filters": [{"records": []}]})", "filters[0]: missing \"server\""},
        {R"({"filters": [{"server": 1}]})", "filters[0].server: expected a string"},
        {R"({"filters": [{"server": "A", "records": "x"}]})",
         "filters[0].records: expected an array of strings"},
        {R"({"filters": [{"server": "A", "records": ["x", 2]}]})",
         "filters[0].records[1]: expected a string"},
    };
    for (const auto &c : cases) {
        try {
            Scene::FromJson(c.json);
            // Unlike FAIL, this does not return, so the remaining cases still run.
            ADD_FAILURE() << c.json;
        } catch (const SceneError &e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}
