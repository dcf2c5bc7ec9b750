// The studio's module thread: work runs on it one piece at a time, results and failures come
// back to the caller, and brief work runs between a long piece's rows with the long work's
// host state kept aside.
#include "app/studio/module_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {
// A module of no servers: the session only needs to exist.
std::int32_t Startup() { return 1; }
void Shutdown() {}
ServerEntry rows[] = {{nullptr, nullptr, nullptr}};
ModuleHeader header = {
    ModuleSyncWord, ModuleHeaderVersion, ModuleMachineCode, Startup, Shutdown, rows};

Scene SceneOfWidth(std::int32_t width) {
    Scene scene;
    scene.settings.width = width;
    return scene;
}
}  // namespace

TEST(ModuleThread, ResultsAndFailuresComeBackToTheCaller) {
    HostSession session(LoadedModule::FromHeader(&header), Scene());
    ModuleThread thread(session);
    const std::thread::id caller = std::this_thread::get_id();
    EXPECT_TRUE(thread.Call(ModuleThread::Length::Brief,
                            [&](HostSession &) { return std::this_thread::get_id() != caller; }));
    try {
        thread.Call(ModuleThread::Length::Long,
                    [](HostSession &) -> int { throw StudioError(422, "no such thing"); });
        ADD_FAILURE() << "the failure did not come back";
    } catch (const StudioError &e) {
        EXPECT_EQ(e.status, 422);
        EXPECT_STREQ(e.what(), "no such thing");
    }
}

// Long work that stands for a render: it takes its rows until the brief work has run,
// letting it run at every row; another long piece waits until it is done.
TEST(ModuleThread, BriefWorkRunsBetweenALongPiecesRowsWithItsOwnHostState) {
    HostSession session(LoadedModule::FromHeader(&header), Scene());
    ModuleThread thread(session);
    std::atomic<bool> started{false}, briefDone{false}, secondLongRan{false};
    std::thread::id longThread, briefThread;
    std::int32_t widthAfter = 0;
    std::size_t messagesAfter = 0;
    bool secondRanFirst = true;

    std::thread longCaller([&] {
        thread.Call(ModuleThread::Length::Long, [&](HostSession &s) {
            s.Begin(SceneOfWidth(7), {});
            s.host().messages.push_back({"info", {"rendering"}});
            longThread = std::this_thread::get_id();
            started = true;
            while (!briefDone) thread.RunWaitingBriefWork();  // a row each time round
            secondRanFirst = secondLongRan;
            widthAfter = s.host().scene.settings.width;
            messagesAfter = s.host().messages.size();
            return 0;
        });
    });
    while (!started) std::this_thread::yield();
    std::thread secondLong([&] {
        thread.Call(ModuleThread::Length::Long,
                    [&](HostSession &) { return secondLongRan = true; });
    });
    const std::int32_t seen = thread.Call(ModuleThread::Length::Brief, [&](HostSession &s) {
        briefThread = std::this_thread::get_id();
        const std::int32_t width = s.host().scene.settings.width;  // a fresh host: no scene
        s.Begin(SceneOfWidth(99), {});
        s.host().messages.push_back({"info", {"panel"}});
        briefDone = true;
        return width;
    });
    longCaller.join();
    secondLong.join();

    EXPECT_EQ(briefThread, longThread);
    EXPECT_NE(seen, 7);
    EXPECT_EQ(widthAfter, 7);
    EXPECT_EQ(messagesAfter, 1u);
    EXPECT_FALSE(secondRanFirst);
    EXPECT_TRUE(secondLongRan);
}
