// A stop (SIGTERM) at any moment of making, writing or discarding an output file leaves no
// temporary file behind.
#include "standin/base/output_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <filesystem>

#include "support/temp_folder.h"

namespace {
// Sends this process SIGTERM after the given microseconds.
void TerminateAfter(long microseconds) {
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGTERM;
    timer_t timer;
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) std::abort();
    itimerspec when{};
    when.it_value.tv_sec = microseconds / 1000000;
    when.it_value.tv_nsec = microseconds % 1000000 * 1000;
    if (timer_settime(timer, 0, &when, nullptr) != 0) std::abort();
}

// Makes, writes and discards the output file at path until the stop comes.
[[noreturn]] void WriteUntilStopped(const std::string &path, long microseconds) {
    TerminateAfter(microseconds);
    for (;;) {
        OutputFile file(path);
        std::fputs("x", file.stream());
        file.Discard();
    }
}
}  // namespace

TEST(OutputFile, AStopAtAnyMomentLeavesNoTemporaryFile) {
    // Each run in a child process of its own (forked, not started again, so that the 32-bit
    // build runs it under its emulator too), with the stop at another moment.
    const TempFolder folder("output_file_");
    const std::string out = folder.File("out.png");
    for (long microseconds = 2000; microseconds < 12000; microseconds += 500) {
        EXPECT_EXIT(WriteUntilStopped(out, microseconds), testing::KilledBySignal(SIGTERM), "");
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << microseconds << " us";
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directories(folder.path());
    }
}
