// Helper threads kept off the main thread's processor.
#include "standin/frames/helper_thread.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>

namespace {
// The processors the calling thread may run on.
cpu_set_t Allowed() {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    return set;
}

// The processors a new thread may run on after it is given `start` and then kept off
// `processor`.
cpu_set_t AfterKeepingOff(const cpu_set_t &start, int processor) {
    cpu_set_t after;
    std::thread([&] {
        EXPECT_EQ(sched_setaffinity(0, sizeof start, &start), 0);
        KeepOffProcessor(processor);
        after = Allowed();
    }).join();
    return after;
}

int FirstOf(const cpu_set_t &set) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) return cpu;
    }
    return -1;
}
}  // namespace

TEST(HelperThread, KeepsOffAProcessorOnlyWhereThereIsAnother) {
    const cpu_set_t all = Allowed();
    const int first = FirstOf(all);
    ASSERT_GE(first, 0);
    cpu_set_t justFirst;
    CPU_ZERO(&justFirst);
    CPU_SET(first, &justFirst);

    // Alone on one processor, a thread stays there; an unknown processor changes nothing.
    cpu_set_t after = AfterKeepingOff(justFirst, first);
    EXPECT_TRUE(CPU_EQUAL(&after, &justFirst));
    after = AfterKeepingOff(all, -1);
    EXPECT_TRUE(CPU_EQUAL(&after, &all));

    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one processor: nothing to keep off";
    cpu_set_t rest = all;
    CPU_CLR(first, &rest);
    after = AfterKeepingOff(all, first);
    EXPECT_TRUE(CPU_EQUAL(&after, &rest));
    // A processor the thread may not use anyway changes nothing.
    after = AfterKeepingOff(rest, first);
    EXPECT_TRUE(CPU_EQUAL(&after, &rest));
}

TEST(HelperThread, RunsTheWorkWherePlaced) {
    const cpu_set_t all = Allowed();
    const auto allowedInside = [](HelperPlacement placement) {
        cpu_set_t inside;
        int ran = 0;
        HelperThread(placement, [&] {
            inside = Allowed();
            ++ran;
        }).join();
        EXPECT_EQ(ran, 1);
        return inside;
    };
    const cpu_set_t anywhere = allowedInside(HelperPlacement::Anywhere);
    EXPECT_TRUE(CPU_EQUAL(&anywhere, &all));
    // Off one of the processors at most, and never off all of them.
    const cpu_set_t off = allowedInside(HelperPlacement::OffStartingProcessor);
    cpu_set_t within;
    CPU_AND(&within, &off, &all);
    EXPECT_TRUE(CPU_EQUAL(&within, &off));
    EXPECT_GE(CPU_COUNT(&off), CPU_COUNT(&all) > 1 ? CPU_COUNT(&all) - 1 : 1);
}
#endif
