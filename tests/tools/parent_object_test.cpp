/*
 * Checks the item motion handler that links one item to a named control object, together with its
 * panel. The fixture builds a two-object scene, and each test creates an instance, loads a stored
 * name into it and then samples, saves or opens the panel. Samples start from the item's own
 * motion, so a result equal to that motion means the handler changed nothing. Scene and services
 * belong to the fixture's host, so a rename or a withdrawn service affects every later step of the
 * same test.
 */
#include "tools/parent_object.h"

#include <gtest/gtest.h>

#include "standin/services/motion.h"
#include "support/test_host.h"

namespace {

class ParentObject : public HostTest {
protected:
    ParentObject() {
        UseScene(R"({"objects":[
            {"name":"Control","position":[10,0,0],"rotation":[90,0,0],"scale":[0.5,1,1]},
            {"name":"Item","position":[1,2,3],"scale":[2,2,2]}]})");
    }

    // The name must exist in the current scene, because the lookup result is dereferenced at once.
    ItemId Id(const std::string &name) const {
        return host->scene.FindByName(ItemKindObject, name)->id;
    }

    // One motion sample of "Item" at time 0, starting from its own motion.
    MotionValues Sample(Instance instance) {
        MotionValues values;
        values.position = host->scene.Parameter(Id("Item"), ItemParamPosition, 0);
        values.rotation = host->scene.Parameter(Id("Item"), ItemParamRotation, 0);
        values.scale = host->scene.Parameter(Id("Item"), ItemParamScale, 0);
        EvaluateMotion(handler, instance, host->scene, Id("Item"), 0.0, values);
        return values;
    }

    // Initialised before the constructor body runs, so the handler is fetched before the scene is
    // set up.
    Handler handler = HandlerOf("ItemMotionHandler", "Glimmerkit_ParentObject");
};
}  // namespace

TEST_F(ParentObject, AddsWorldPositionAndRotationAndMultipliesScale) {
    Instance instance = handler.Create();
    OwnedInstance owned(handler, instance);
    handler.Load(instance, {"Control"});
    const MotionValues v = Sample(instance);
    // (10, 0, 0) + (1, 2, 3): the offset is not turned by the control's rotation.
    EXPECT_EQ(v.position, (Vec3{11, 2, 3}));
    // Item has no rotation of its own, so the result is the control's 90 degrees, expressed in
    // radians.
    EXPECT_EQ(v.rotation, (Vec3{90 * Pi / 180, 0, 0}));
    EXPECT_EQ(v.scale, (Vec3{1, 2, 2}));
}

TEST_F(ParentObject, WorldPositionFollowsTheControlsParent) {
    // Replaces the fixture's scene. Item has no position here, so the result is the control's
    // world position: (0,5,0) + (10,0,0). Using the control's own position would give (10,0,0).
    UseScene(R"({"objects":[{"name":"Base","position":[0,5,0]},
        {"name":"Control","parent":"Base","position":[10,0,0]},{"name":"Item"}]})");
    Instance instance = handler.Create();
    OwnedInstance owned(handler, instance);
    handler.Load(instance, {"Control"});
    EXPECT_EQ(Sample(instance).position, (Vec3{10, 5, 0}));
}

TEST_F(ParentObject, WithoutControlObjectTheMotionIsUntouched) {
    const Vec3 own{1, 2, 3};
    // Fresh instance; a name in another case; a control object renamed since.
    for (const char *name : {"", "control", "Control"}) {
        Instance instance = handler.Create();
        OwnedInstance owned(handler, instance);
        handler.Load(instance, {name});
        if (std::string(name) == "Control") {
            // Proves the link works before the rename, so the unchanged position afterwards can
            // only come from the lost name.
            EXPECT_EQ(Sample(instance).position, (Vec3{11, 2, 3}));
            host->scene.Find(Id("Control"))->name = "Renamed";
        }
        EXPECT_EQ(Sample(instance).position, own) << name;
        // The last block loads "Control" again. Without the old name it would pass because the
        // object is missing, not because the service is withdrawn.
        if (std::string(name) == "Control") host->scene.Find(Id("Renamed"))->name = "Control";
    }
    // Item info withdrawn: nothing is read, nothing is moved.
    Instance instance = handler.Create();
    OwnedInstance owned(handler, instance);
    handler.Load(instance, {"Control"});
    host->Withdraw(ServiceItemInfo);
    EXPECT_EQ(Sample(instance).position, own);
}

TEST_F(ParentObject, StoredNameAndUseItems) {
    Instance instance = handler.Create();
    OwnedInstance owned(handler, instance);
    // The list is handed out even without a control object, reading as empty.
    const ItemId *list = handler.UseItems(instance);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], 0u);

    // Not found: the stored name is saved, never the host's answer for item 0.
    handler.Load(instance, {"Missing"});
    Sample(instance);
    EXPECT_EQ(handler.Save(instance), (std::vector<std::string>{"Missing"}));

    handler.Load(instance, {"Control"});
    Sample(instance);
    EXPECT_EQ(handler.UseItems(instance)[0], Id("Control"));
    host->scene.Find(Id("Control"))->name = "Moved";
    // No sample is taken between the rename and the save, since a sample after a rename no longer
    // finds the object by its loaded name.
    EXPECT_EQ(handler.Save(instance), (std::vector<std::string>{"Moved"}));

    // The pair is the old id followed by its replacement.
    const ItemId ids[] = {Id("Moved"), Id("Item")};
    handler.motion.changeID(instance, ids);
    EXPECT_EQ(handler.UseItems(instance)[0], Id("Item"));
    EXPECT_EQ(handler.Description(instance), "Glimmerkit - Parent to Object");
}

TEST_F(ParentObject, PanelChoosesTheControlObject) {
    Instance instance = handler.Create();
    OwnedInstance owned(handler, instance);
    handler.Load(instance, {"Control"});
    EXPECT_EQ(RunInterface("ItemMotionInterface", "Glimmerkit_ParentObject", instance,
                           {Set("Control object:", "Item")}),
              StatusOk);
    ExpectOpenedPanel("Glimmerkit - Parent to Object", {{ControlTypeItemList, "Control object:"}});
    EXPECT_EQ(handler.Save(instance), (std::vector<std::string>{"Item"}));

    // Opened on the name found again; cancel keeps it.
    RunInterface("ItemMotionInterface", "Glimmerkit_ParentObject", instance, {Cancel()});
    EXPECT_EQ(static_cast<ItemId>(host->panels().LastOpened()->controls[0]->integer), Id("Item"));
    EXPECT_EQ(handler.Save(instance), (std::vector<std::string>{"Item"}));

    host->Withdraw(ServicePanels);
    EXPECT_EQ(RunInterface("ItemMotionInterface", "Glimmerkit_ParentObject", instance),
              StatusServiceMissing);
    // The count of one also shows that the two earlier panel runs posted no message.
    ASSERT_EQ(host->messages.size(), 1u);
    EXPECT_EQ(host->messages[0].lines[0], "Unable to activate global LWPanelServices");
}
