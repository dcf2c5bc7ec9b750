// Create/load/copy/save/destroy cycles of every tool, and panels opened and closed on their
// instances; under LeakSanitizer (the sanitizer build) nothing they allocate may be left over.
#include <gtest/gtest.h>

#include "common/memory.h"
#include "support/handler_cycle.h"
#include "support/test_host.h"

#if defined(__SANITIZE_ADDRESS__)
#define GLIMMER_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLIMMER_LEAK_CHECK 1
#endif
#endif
#ifdef GLIMMER_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {
constexpr char CycleScene[] = R"({
  "scene": {"width": 8, "height": 6},
  "objects": [{"name": "Box", "position": [40, 2, 3]}, {"name": "Ball"}],
  "lights": [{"name": "Light", "type": "distant"}],
  "cameras": [{"name": "Camera"}]
})";

// Records that name items, records with every field garbled, and none at all: the loads take
// each road through their readers (names found and not, numbers read and not).
const std::vector<std::vector<std::string>> RecordSets = {
    {},
    {"Box", "Ball", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 Box"},
    {"C:\\obj\\", "drop", ".lwo", "Box", "0 3 1 4"},
    {std::string("Box\n2"), "Ball\nBall\nBall", "x y z"},
    {std::string(300, 'n'), std::string(3000, '9'), "-1e400 nan inf", ""},
};

class LifeCycle : public HostTest {
protected:
    LifeCycle() : HostTest(Scene::FromJson(CycleScene)) {}
};
}  // namespace

TEST_F(LifeCycle, EveryToolFreesWhatItsCyclesAllocate) {
    for (const ServerRow &row : module.rows()) {
        if (!HandlerClassNamed(row.className)) continue;
        for (std::int32_t version : {2, 3}) {
            if (version == 3 && (row.row == 4 || row.row == 23 || row.row == 27)) continue;
            const Handler handler(module, row, version);
            for (const auto &records : RecordSets) {
                EXPECT_TRUE(RunHandlerCycle(handler, records).created) << row.row;
            }
            // Memory short at create: no instance, nothing held.
            FailAllocationsAfter(0);
            Instance none = handler.Create();
            FailAllocationsAfter(-1);
            EXPECT_EQ(none, nullptr) << row.row;
            handler.Destroy(nullptr);
        }
    }
    host->renderMemory.clear();
#ifdef GLIMMER_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

TEST_F(LifeCycle, PanelsAcceptedAndCancelledFreeWhatTheyAllocate) {
    for (const ServerRow &row : module.rows()) {
        if (row.className.find("Interface") == std::string::npos) continue;
        const Handler handler(module, module.rows().at(row.row - 1));
        for (bool cancel : {false, true}) {
            Instance instance = handler.Create();
            OwnedInstance owned(handler, instance);
            handler.Load(instance, RecordSets[1]);
            EXPECT_EQ(RunInterface(
                          row.className, row.serverName, instance,
                          cancel ? std::vector<PanelAction>{Cancel()} : std::vector<PanelAction>{}),
                      StatusOk)
                << row.row;
        }
    }
#ifdef GLIMMER_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}
