/*
 * Moves an item by the motion of a control object: at each evaluated time the control's world
 * position and its rotation are added to the item's own, and its scale is multiplied in. The
 * control object's name is what links the parts: the scene file stores it, the panel sets it, and
 * every evaluation looks the item id up from it again. The id is therefore a result that the next
 * lookup replaces, and a change of control object has to reach the name to last.
 */
#include "tools/parent_object.h"

#include "common/item_lookup.h"
#include "common/memory.h"
#include "common/panel_controls.h"
#include "common/record_io.h"
#include "module/activation.h"
#include "module/global.h"
#include "module/shared_callbacks.h"

namespace {

constexpr char Title[] = "Glimmerkit - Parent to Object";

ParentObjectInstance *AsParent(Instance instance) {
    return static_cast<ParentObjectInstance *>(instance);
}

const ItemInfoFuncs *ItemInfo() { return LookupService<ItemInfoFuncs>(ServiceItemInfo); }

// Callbacks in slot order.

Instance Create() { return NewInstance<ParentObjectInstance>(); }

void Destroy(Instance instance) { DeleteInstance(AsParent(instance)); }

const char *Copy(Instance source, Instance destination) {
    *AsParent(destination) = *AsParent(source);
    return nullptr;
}

const char *Load(Instance instance, const SceneReader *reader) {
    // Load and Save both stop here without the item service, so the record is neither read nor
    // written. Load restores the name alone; the id waits for the next lookup.
    if (!ItemInfo()) return nullptr;
    ReadTextRecord(reader, AsParent(instance)->controlName);
    return nullptr;
}

const char *Save(Instance instance, const SceneWriter *writer) {
    ParentObjectInstance *p = AsParent(instance);
    const ItemInfoFuncs *items = ItemInfo();
    if (!items) return nullptr;
    // The result is kept as well as written, so later evaluations look up the same name the scene
    // file holds.
    p->controlName = ControlNameToSave(items, p->controlItem, p->controlName);
    WriteTextRecord(writer, p->controlName.text);
    return nullptr;
}

void Evaluate(Instance instance, const MotionSample *sample) {
    ParentObjectInstance *p = AsParent(instance);
    const ItemInfoFuncs *items = ItemInfo();
    if (!items) return;
    p->controlItem = FindItemByName(p->controlName, items, ItemKindObject);
    // With no control object found, nothing is set and the item keeps its own motion.
    if (p->controlItem == 0) return;

    // The control object's world position, rotation and scale.
    const double time = sample->time;
    double w[3], r[3], s[3];
    items->param(p->controlItem, ItemParamWorldPosition, time, w);
    items->param(p->controlItem, ItemParamRotation, time, r);
    items->param(p->controlItem, ItemParamScale, time, s);

    // The item's own motion, offset from the control object.
    double position[3], rotation[3], scale[3];
    sample->getParam(ItemParamPosition, time, position);
    sample->getParam(ItemParamRotation, time, rotation);
    sample->getParam(ItemParamScale, time, scale);
    // Each component is combined on its own, so the control's rotation does not swing the item's
    // offset around it. An own x of 1 with the control at x 10 gives 11 whatever the control's
    // heading; an own scale of 2 under 0.5 gives 1.
    for (int i = 0; i < 3; ++i) {
        position[i] += w[i];
        rotation[i] += r[i];
        scale[i] *= s[i];
    }
    sample->setParam(ItemParamPosition, position);
    sample->setParam(ItemParamRotation, rotation);
    sample->setParam(ItemParamScale, scale);
}

const char *Description(Instance) { return Title; }

// Handed out even without a control object: it then reads as an empty list.
const ItemId *UseItems(Instance instance) {
    return SingleItemListEvenEmpty(AsParent(instance)->controlItem);
}

}  // namespace

std::int32_t ActivateParentObjectHandler(std::int32_t version, HostGlobalFunc global, void *local,
                                         void * /*serverData*/) {
    ItemMotionHandler handler{};
    handler.create = Create;
    handler.destroy = Destroy;
    handler.copy = Copy;
    handler.load = Load;
    handler.save = Save;
    handler.evaluate = Evaluate;
    handler.description = Description;
    handler.useItems = UseItems;
    handler.changeID = ChangeFirstId;
    return ActivateHandler(version, global, local, handler);
}

std::int32_t ActivateParentObjectInterface(std::int32_t /*version*/, HostGlobalFunc global,
                                           void *local, void * /*serverData*/) {
    ParentObjectInstance *p = AsParent(local);
    const ItemInfoFuncs *items = ItemInfo();
    // After a load only the name is known, so the id is looked up before the panel shows it.
    p->controlItem = FindItemByName(p->controlName, items, ItemKindObject);
    return RunInterfacePanel(
        global, Title,
        [&](const PanelServices *panels, PanelId panel) {
            PanelBuilder(panels, panel)
                .ItemList("Control object:", global, ItemKindObject, p->controlItem);
        },
        [&](const PanelServices *panels, PanelId panel) {
            PanelReader(panels, panel).Integer(p->controlItem);
            // The name must follow the choice, since Evaluate ignores the chosen id; choosing no
            // object, id 0, clears it.
            p->controlName = p->controlItem ? ItemName(items, p->controlItem) : TextString();
        });
}
