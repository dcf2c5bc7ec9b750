/*
 * Checks the handler that swaps an object's file according to the position of a control object,
 * and the panel that edits its settings. Five stored records (path, prefix, suffix, control
 * object's name, and the numbers for axis, digits, loop start and loop end) are loaded into an
 * instance; an evaluation turns the control's position into a number and builds a file name. The
 * host is told that name only if the file exists, so the tests read both the query's answer and
 * the name kept in the instance. Real files in a temporary folder decide which of the two outcomes
 * occurs.
 */
#include "tools/object_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/memory.h"
#include "support/test_host.h"

namespace {
namespace fs = std::filesystem;

// A scene whose object "Control" stands at (x, y, z) at every time; one frame per second.
std::string ControlAt(double x, double y, double z) {
    // std::to_string writes six decimals, so a y of -0.7 becomes -0.700000 in the scene text,
    // which JSON accepts.
    return R"({"scene":{"fps":1},"objects":[{"name":"Box"},{"name":"Control","position":[)" +
           std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + "]}]}";
}

class ObjectReplace : public HostTest {
protected:
    ObjectReplace() {
        // The random seed and the test's name are both part of the folder name, which keeps the
        // tests' files apart.
        dir = fs::temp_directory_path() /
              ("glimmer_replace_" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        UseScene(ControlAt(0, 0, 0));
    }
    ~ObjectReplace() override { fs::remove_all(dir); }

    // What matters is that the file exists once the statement ends: the temporary stream is closed
    // there.
    void Touch(const std::string &name) { std::ofstream(dir / name) << "LWOB"; }

    // The file name the host is told for one query at `time`, or "(untouched)".
    std::string Evaluate(Instance instance, double time) {
        ReplacementQuery query{};
        query.newTime = time;
        const char *untouched = "(untouched)";
        // The marker stays in the query unless the handler puts another pointer there. Returning a
        // std::string copies the text, so the result doesn't depend on the instance's buffer,
        // which the next evaluation may rewrite.
        query.newFilename = untouched;
        handler.Evaluate(instance, query);
        return query.newFilename;
    }

    // The name the last evaluation built, whether or not the file exists.
    static std::string Built(Instance instance) {
        // A name without a file never reaches the query, so the instance's own buffer is read. It
        // holds a result only after Evaluate has run.
        return static_cast<ObjectReplaceInstance *>(instance)->fileName.text;
    }

    // Initialised after the base class, whose loaded module it needs, and before the constructor's
    // body.
    Handler handler = HandlerOf("ObjReplacementHandler", "Glimmerkit_ObjectReplace");
    fs::path dir;
};
}  // namespace

TEST_F(ObjectReplace, WorkedSequenceLoopsOverThreeFiles) {
    // Control's Y position 0.0, 1.9, 2.5, 3.0, 4.2 at the times 0 to 4.
    UseScene(R"({"scene":{"fps":1},"objects":[{"name":"Control","keys":[
        {"frame":0,"position":[0,0,0]},{"frame":1,"position":[0,1.9,0]},
        {"frame":2,"position":[0,2.5,0]},{"frame":3,"position":[0,3.0,0]},
        {"frame":4,"position":[0,4.2,0]}]}]})");
    for (const char *name : {"drop001.lwo", "drop002.lwo", "drop003.lwo"}) Touch(name);
    Instance instance = handler.Create();
    OwnedInstance owned(handler, instance);
    const std::string path = dir.string() + "/";
    // "1 3 1 3" means the Y axis, three digits and a loop from 1 to 3.
    handler.Load(instance, {path, "drop", ".lwo", "Control", "1 3 1 3"});
    const char *expected[] = {"drop001.lwo", "drop002.lwo", "drop003.lwo", "drop001.lwo",
                              "drop002.lwo"};
    // Y is truncated to 0, 1, 2, 3, 4, and each number n becomes n mod 3 + 1, giving 1, 2, 3, 1,
    // 2. At one frame per second, time t falls exactly on key t.
    for (int t = 0; t < 5; ++t) EXPECT_EQ(Evaluate(instance, t), path + expected[t]) << t;
}

TEST_F(ObjectReplace, AFifoIsHandedOnUnopened) {
    // Opening a FIFO waits for a writer: it is named to the host, which refuses it with a
    // warning, and the evaluation returns at once.
    ASSERT_EQ(mkfifo((dir / "pipe.lwo").c_str(), 0600), 0);
    Instance instance = handler.Create();
    OwnedInstance owned(handler, instance);
    const std::string path = dir.string() + "/";
    handler.Load(instance, {path, "pipe", ".lwo", "Control", "1 0 0 0"});
    EXPECT_EQ(Evaluate(instance, 0), path + "pipe.lwo");
    // The counterpart without a file: the query stays as it was, so the answer above did depend on
    // the FIFO being there.
    handler.Load(instance, {path, "none", ".lwo", "Control", "1 0 0 0"});
    EXPECT_EQ(Evaluate(instance, 0), "(untouched)");
}

// Truncation goes towards zero, so -0.7 gives 0 and not -1. The loop length is end - start + 1 in
// unsigned 32-bit arithmetic, and a number is looped as n mod length + start. For start 5 and end
// 3 the length is 3 - 5 + 1 = -1, that is 4294967295, so 7 stays 7 and becomes 12 when 5 is added.
TEST_F(ObjectReplace, NumberFromTruncatedWrappedLoopedPosition) {
    const struct {
        double y;
        const char *records[5];
        const char *name;
    } cases[] = {
        {-0.7, {"C:\\Newtek\\", "f", ".lwo", "Control", "1 3 0 0"}, "C:\\Newtek\\f000.lwo"},
        {2.99, {"C:\\Newtek\\", "f", ".lwo", "Control", "1 3 0 0"}, "C:\\Newtek\\f002.lwo"},
        // -1 wraps to 4294967295; 4294967295 mod 3 + 1 = 1.
        {-1.2, {"C:\\Newtek\\", "f", ".lwo", "Control", "1 3 1 3"}, "C:\\Newtek\\f001.lwo"},
        {-1.2, {"C:\\Newtek\\", "f", ".lwo", "Control", "1 10 0 0"}, "C:\\Newtek\\f4294967295.lwo"},
        // Loop start equal to loop end: no looping.
        {7.5, {"C:\\Newtek\\", "f", ".lwo", "Control", "1 3 4 4"}, "C:\\Newtek\\f007.lwo"},
        // Start 5, end 4: count 0, no looping. Start 5, end 3: count 4294967295, 7 + 5.
        {7.5, {"C:\\Newtek\\", "f", ".lwo", "Control", "1 3 5 4"}, "C:\\Newtek\\f007.lwo"},
        {7.5, {"C:\\Newtek\\", "f", ".lwo", "Control", "1 3 5 3"}, "C:\\Newtek\\f012.lwo"},
        // No digits: no number at all.
        {7.5, {"C:\\Newtek\\", "", ".lwo", "Control", "1 0 0 0"}, "C:\\Newtek\\.lwo"},
        // A number wider than its field is written whole.
        {1234, {"C:\\Newtek\\", "f", ".lwo", "Control", "1 2 0 0"}, "C:\\Newtek\\f1234.lwo"},
        // A path from a scene file is used as it stands.
        {7.5, {"C:\\obj", "a", ".lwo", "Control", "1 3 0 0"}, "C:\\obja007.lwo"},
    };
    for (const auto &c : cases) {
        UseScene(ControlAt(0, c.y, 0));
        // A new instance for each row, because the control object found and the name built remain
        // in an instance and could hide a row that produced nothing.
        Instance instance = handler.Create();
        OwnedInstance owned(handler, instance);
        handler.Load(instance,
                     {c.records[0], c.records[1], c.records[2], c.records[3], c.records[4]});
        // This call also builds the name that the next check reads, so the two can't change
        // places.
        EXPECT_EQ(Evaluate(instance, 0), "(untouched)") << c.name;  // no such file
        EXPECT_EQ(Built(instance), c.name) << c.records[4] << " at " << c.y;
    }
}

// The components differ, so the single digit in the name shows which one was read: axis 0 gives 1,
// axis 1 gives 2 and axis 2 gives 3.
TEST_F(ObjectReplace, AxisChoosesTheComponent) {
    UseScene(ControlAt(1, 2, 3));
    const char *expected[] = {"p1", "p2", "p3"};
    for (int axis = 0; axis < 3; ++axis) {
        Instance instance = handler.Create();
        OwnedInstance owned(handler, instance);
        handler.Load(instance, {"", "p", "", "Control", std::to_string(axis) + " 1 0 0"});
        Evaluate(instance, 0);
        EXPECT_EQ(Built(instance), expected[axis]);
    }
}

TEST_F(ObjectReplace, NoControlObjectOrNoMemoryLeavesTheQuery) {
    // With zero digits the name would be x.lwo, which exists. An untouched query below is
    // therefore due to the row's own condition and not to a missing file.
    Touch("x.lwo");
    const std::string path = dir.string() + "/";
    const struct {
        const char *control, *numbers;
        int failAfter;
    } cases[] = {
        {"", "0 0 0 0", -1},            // fresh: no control object chosen
        {"control", "0 0 0 0", -1},     // names differ in case
        {"Control", "7 0 0 0", -1},     // no such axis
        {"Control", "0 0 0 0", 0},      // no memory for the number buffer
        {"Control", "0 5000 0 0", -1},  // wider than any file name: as if out of memory
    };
    for (const auto &c : cases) {
        Instance instance = handler.Create();
        OwnedInstance owned(handler, instance);
        handler.Load(instance, {path, "x", ".lwo", c.control, c.numbers});
        // Set after Create and Load, so that only the evaluation meets the failure. 0 makes the
        // first allocation fail and -1 turns failing off.
        FailAllocationsAfter(c.failAfter);
        const std::string told = Evaluate(instance, 0);
        // Turned off before anything is checked, so that neither the checks nor the next row's
        // Create run with failing allocations.
        FailAllocationsAfter(-1);
        EXPECT_EQ(told, "(untouched)") << c.control << " " << c.numbers;
        // The evaluation gives up before it writes any part of the name.
        EXPECT_EQ(Built(instance), "");
    }
    // With the control object found, the existing file is used.
    Instance instance = handler.Create();
    OwnedInstance owned(handler, instance);
    handler.Load(instance, {path, "x", ".lwo", "Control", "0 0 0 0"});
    EXPECT_EQ(Evaluate(instance, 0), path + "x.lwo");
}

TEST_F(ObjectReplace, StoredRecords) {
    Instance instance = handler.Create();
    OwnedInstance owned(handler, instance);
    EXPECT_EQ(handler.Save(instance),
              (std::vector<std::string>{"C:\\Newtek\\", "", ".lwo", "", "0 0 0 0"}));

    // Unsigned numbers; an unreadable one and those after it are 0.
    handler.Load(instance, {"D:\\seq", "pre", ".obj", "Nowhere", "2 4294967295 -1 abc 9"});
    // The numbers are read in order: 2, then 4294967295, then -1, which wraps to 4294967295.
    // Reading stops at abc, so the loop end is 0 and the 9 is not used.
    EXPECT_EQ(handler.Save(instance), (std::vector<std::string>{"D:\\seq", "pre", ".obj", "Nowhere",
                                                                "2 4294967295 4294967295 0"}));

    // Not resolved: the stored name stays. Resolved and renamed: the new name.
    handler.Load(instance, {"p\\", "", ".lwo", "Control", "1 3 1 3"});
    // The evaluation looks up the control object by its stored name and keeps its id; that the
    // file doesn't exist makes no difference to this.
    Evaluate(instance, 0);
    // From now on the id leads to another name. Saving asks for the object's current name, so a
    // scene saved after a rename still finds its control object.
    host->scene.Find(host->scene.FindByName(ItemKindObject, "Control")->id)->name = "Renamed";
    EXPECT_EQ(handler.Save(instance)[3], "Renamed");
}

TEST_F(ObjectReplace, CopyGivesEverySetting) {
    Instance from = handler.Create();
    Instance to = handler.Create();
    OwnedInstance ownedFrom(handler, from), ownedTo(handler, to);
    EXPECT_EQ(handler.Description(from), "Glimmerkit - Object Replacement");
    // Every value differs from a fresh instance's, and the numbers differ from each other, so a
    // setting left out or swapped in the copy would show.
    handler.Load(from, {"a\\", "b", ".c", "Control", "2 5 1 9"});
    handler.Copy(from, to);
    EXPECT_EQ(handler.Save(to), (std::vector<std::string>{"a\\", "b", ".c", "Control", "2 5 1 9"}));
}

TEST_F(ObjectReplace, UseItemsAndChangeId) {
    Instance instance = handler.Create();
    OwnedInstance owned(handler, instance);
    // A fresh instance has no control object, which is reported as a null list and not as an empty
    // one.
    EXPECT_EQ(handler.UseItems(instance), nullptr);
    handler.Load(instance, {"", "", "", "Control", "0 0 0 0"});
    // Turns the loaded name into an id, which is what the list below contains.
    Evaluate(instance, 0);
    const ItemId control = host->scene.FindByName(ItemKindObject, "Control")->id;
    const ItemId *list = handler.UseItems(instance);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], control);
    // A zero id ends the list, so zero can't stand for an item.
    EXPECT_EQ(list[1], 0u);
    // An old id followed by the id that replaces it.
    const ItemId ids[] = {control, 77};
    handler.replacement.changeID(instance, ids);
    EXPECT_EQ(handler.UseItems(instance)[0], 77u);
}

// Sets the fields through a script, then checks the layout and what the instance saves. The suffix
// is not in the script and keeps the fresh instance's .lwo.
TEST_F(ObjectReplace, PanelPlacesControlsAndReadsBackSoundly) {
    Instance instance = handler.Create();
    OwnedInstance owned(handler, instance);
    EXPECT_EQ(
        RunInterface("ObjReplacementInterface", "Glimmerkit_ObjectReplace", instance,
                     {Set("Control Object:", "Control"), Set("Control Axis:", "Z axis"),
                      Set("Path:", "E:\\drops"), Set("Prefix:", "d"), Set("Sequence digits:", "4"),
                      Set("Loop start:", "6"), Set("Loop end:", "2")}),
        StatusOk);
    const PanelState *panel = ExpectOpenedPanel("Glimmerkit - Object Replacement",
                                                {{ControlTypeItemList, "Control Object:"},
                                                 {ControlTypePopup, "Control Axis:"},
                                                 {ControlTypeEdit, "Path:"},
                                                 {ControlTypeEdit, "Prefix:"},
                                                 {ControlTypeEdit, "Suffix:"},
                                                 {ControlTypeNumber, "Sequence digits:"},
                                                 {ControlTypeNumber, "Loop start:"},
                                                 {ControlTypeNumber, "Loop end:"}});
    // ExpectOpenedPanel returns null when the number of controls differs, so past this line the
    // indices up to 7 are valid.
    ASSERT_NE(panel, nullptr);
    const auto &c = panel->controls;
    // Fields begin at x 100 and 275: the label ends there.
    EXPECT_EQ(c[3]->x, 100 - 7 * PanelCharWidth);  // "Prefix:"
    EXPECT_EQ(c[4]->x, 275 - 7 * PanelCharWidth);  // "Suffix:"
    EXPECT_EQ(c[4]->y, c[3]->y);
    EXPECT_EQ(c[5]->x, 100 - 16 * PanelCharWidth);  // "Sequence digits:"
    EXPECT_EQ(c[7]->x, 275 - 9 * PanelCharWidth);   // "Loop end:"
    EXPECT_EQ(c[7]->y, c[6]->y);
    EXPECT_EQ(panel->height, c[7]->y + 75);

    // The chosen object is saved by name; the path gains its backslash; loop end follows start.
    EXPECT_EQ(handler.Save(instance),
              (std::vector<std::string>{"E:\\drops\\", "d", ".lwo", "Control", "2 4 6 6"}));

    // An empty path stays empty; cancel changes nothing.
    RunInterface("ObjReplacementInterface", "Glimmerkit_ObjectReplace", instance,
                 {Set("Path:", "")});
    // The backslash is added only to a path that has text; otherwise an empty path would turn into
    // the root folder.
    EXPECT_EQ(handler.Save(instance)[0], "");
    RunInterface("ObjReplacementInterface", "Glimmerkit_ObjectReplace", instance,
                 {Set("Prefix:", "zz"), Cancel()});
    // The prefix had already been set to zz in the panel when it was cancelled, so the d shows
    // that fields are copied to the instance on acceptance only.
    EXPECT_EQ(handler.Save(instance)[1], "d");
}

TEST_F(ObjectReplace, PanelShowsTheResolvedControlObject) {
    Instance instance = handler.Create();
    OwnedInstance owned(handler, instance);
    handler.Load(instance, {"", "", "", "Control", "0 0 0 0"});
    // No evaluation has run yet, so the panel itself has to turn the stored name into an id for
    // its list to show the object.
    RunInterface("ObjReplacementInterface", "Glimmerkit_ObjectReplace", instance, {Cancel()});
    EXPECT_EQ(static_cast<ItemId>(host->panels().LastOpened()->controls[0]->integer),
              host->scene.FindByName(ItemKindObject, "Control")->id);
}

TEST_F(ObjectReplace, MissingPanelServices) {
    Instance instance = handler.Create();
    OwnedInstance owned(handler, instance);
    host->Withdraw(ServicePanels);
    EXPECT_EQ(RunInterface("ObjReplacementInterface", "Glimmerkit_ObjectReplace", instance),
              StatusServiceMissing);
    ASSERT_EQ(host->messages.size(), 1u);
    EXPECT_EQ(host->messages[0].lines[1], "     please add plugin lwpanels.p");
    host->Withdraw(ServiceMessages);
    // The first run's message is dropped, so that the final check covers only the run without a
    // message service, which must fail with the same status and show nothing.
    host->messages.clear();
    EXPECT_EQ(RunInterface("ObjReplacementInterface", "Glimmerkit_ObjectReplace", instance),
              StatusServiceMissing);
    EXPECT_TRUE(host->messages.empty());
}
