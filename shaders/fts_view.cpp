/*
 * Shows the scene on a surface in parallel projection, through a window placed and sized by a
 * control object. Init finds the object, takes the image size and picks the view's direction;
 * NewTime fetches the object's position and scale; Evaluate maps the sample's pixel onto that
 * window and casts one ray from there. Each step relies on fields the earlier ones filled, so
 * their order matters. The scene record holds the object's name and not its handle, so after Load
 * the handle has to be resolved again, by Init or by the interface.
 */
#include "shaders/fts_view.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

#include "common/item_lookup.h"
#include "common/memory.h"
#include "common/panel_controls.h"
#include "common/record_io.h"
#include "module/activation.h"
#include "module/shared_callbacks.h"

namespace {

constexpr char Title[] = "Glimmerkit - Front/Top/Side View";
constexpr std::int32_t RecordSize = 256;

static_assert(std::is_standard_layout<FTSViewInstance>::value &&
                  offsetof(FTSViewInstance, controlItem) == 0,
              "change-first-id writes the first field");

FTSViewInstance *AsFTSView(Instance instance) { return static_cast<FTSViewInstance *>(instance); }

// Goes through the module-wide slot, which ActivateHandler fills; before any activation has stored
// a function there, the result is null.
const ItemInfoFuncs *Items() { return LookupService<ItemInfoFuncs>(ServiceItemInfo); }

// The name to store: the host's current name of the control object, or the stored name when
// there is none (no object chosen, or one the host no longer names).
TextString NameToStore(const FTSViewInstance &f) {
    // The host is asked first because the object may have been renamed, or the handle replaced
    // through ChangeFirstId, since controlName was set.
    if (f.controlItem != 0) {
        const TextString current = ItemName(Items(), f.controlItem);
        if (!current.Empty()) return current;
    }
    return f.controlName;
}

// Callbacks in slot order.

Instance Create() { return NewInstance<FTSViewInstance>(); }

// FreeInstance would not do here: std::free runs no destructors, and this instance has a
// TextString member.
void Destroy(Instance instance) { DeleteInstance(AsFTSView(instance)); }

// Copies the settings and the direction only. Image size, position and scale are not carried over,
// so the copy needs its own Init and NewTime before it can shade.
const char *Copy(Instance source, Instance destination) {
    if (source == destination) return nullptr;
    const FTSViewInstance &from = *AsFTSView(source);
    FTSViewInstance &to = *AsFTSView(destination);
    to.controlItem = from.controlItem;
    to.view = from.view;
    to.direction = from.direction;
    to.controlName = from.controlName;
    return nullptr;
}

const char *Load(Instance instance, const SceneReader *reader) {
    FTSViewInstance *f = AsFTSView(instance);
    char record[RecordSize];
    ReadRecord(reader, record, RecordSize);
    // The name takes a whole line, so it may contain blanks; the view follows on the next one.
    FieldReader(record).Line(f->controlName).Unsigned16(f->view);
    return nullptr;
}

const char *Save(Instance instance, const SceneWriter *writer) {
    const FTSViewInstance *f = AsFTSView(instance);
    const std::string view = std::to_string(f->view);
    // A name too long for the record is cut so that the line feed and the view still fit.
    const TextString name = NameToStore(*f);
    // The two ones stand for the line feed and the closing NUL. With a one-digit view, 253
    // characters are left for the name: 253 + 1 + 1 + 1 = 256.
    const std::size_t room = RecordSize - 1 - 1 - view.size();
    const std::string cut(name.text, name.Length() < room ? name.Length() : room);
    RecordText record(RecordSize);
    record.Text(cut.c_str()).Text("\n").Text(view.c_str());
    record.WriteTo(writer);
    return nullptr;
}

const char *Init(Instance instance) {
    FTSViewInstance *f = AsFTSView(instance);
    ResolveControlItem(&f->controlItem, f->controlName, Items());

    // Image size; without the scene's info no size is known and nothing is shaded.
    const SceneInfoRecord *scene = LookupService<SceneInfoRecord>(ServiceSceneInfo);
    f->imageWidth = scene ? scene->frameWidth : 0;
    f->imageHeight = scene ? scene->frameHeight : 0;
    // Whole-number halves: a width of 640 gives 320, and a width of 1 gives 0, which Evaluate must
    // not divide by.
    f->halfWidth = f->imageWidth / 2;
    f->halfHeight = f->imageHeight / 2;

    switch (f->view) {
        case 0: f->direction = Vector3(0.0, 0.0, 1.0); break;   // front: along +Z
        case 1: f->direction = Vector3(0.0, -1.0, 0.0); break;  // top: down along -Y
        case 2: f->direction = Vector3(-1.0, 0.0, 0.0); break;  // side: along -X
        default: f->direction = Vector3(); break;
    }
    return nullptr;
}

// Reads the object once per time step, so Evaluate can use the stored values for every sample.
// Without an object or the item service, the previous values stay.
const char *NewTime(Instance instance, std::int32_t /*frame*/, double time) {
    FTSViewInstance *f = AsFTSView(instance);
    const ItemInfoFuncs *items = Items();
    if (f->controlItem == 0 || !items) return nullptr;
    items->param(f->controlItem, ItemParamWorldPosition, time, f->objectPosition);
    items->param(f->controlItem, ItemParamScale, time, f->objectScale);
    return nullptr;
}

void Evaluate(Instance instance, ShadingSample *sample) {
    const FTSViewInstance &f = *AsFTSView(instance);
    if (f.controlItem == 0 || !sample->rayTrace) return;
    if (!ItemExists(&sample->object, Items(), ItemKindObject)) return;
    // Images too small to have a half size, and views that have no direction.
    if (f.imageWidth < 2 || f.imageHeight < 2 || f.view > 2) return;

    // The pixel on the window: u from -1 at the left, v from +1 at the top.
    const double u = static_cast<double>(std::int64_t{sample->pixelX} - f.halfWidth) / f.halfWidth;
    const double v =
        static_cast<double>(std::int64_t{f.halfHeight} - sample->pixelY) / f.halfHeight;

    // The window is centred on the object and reaches one scale unit to each side, so a scale of 4
    // along X makes it 8 wide.
    const double *p = f.objectPosition;
    const double *s = f.objectScale;
    double start[3];
    switch (f.view) {
        case 0:
            // In the front view with scale (4, 3, 1), the top left pixel has u -1 and v 1 and
            // starts at p + (-4, 3, 0).
            start[0] = p[0] + s[0] * u;
            start[1] = p[1] + s[1] * v;
            start[2] = p[2];
            break;
        case 1:
            start[0] = p[0] + s[0] * u;
            start[1] = p[1];
            start[2] = p[2] + s[2] * v;
            break;
        default:
            // Looking along -X, the image's horizontal axis runs along Z and its vertical axis
            // along Y.
            start[0] = p[0];
            start[1] = p[1] + s[1] * v;
            start[2] = p[2] + s[2] * u;
            break;
    }

    // Full luminosity without diffuse shows the traced colour unaffected by the scene's lights.
    sample->luminosity = 1.0;
    sample->diffuse = 0.0;
    double direction[3];
    f.direction.ToArray(direction);
    // The returned distance is ignored, so a miss also leaves whatever colour the call wrote.
    sample->rayTrace(start, direction, sample->color);
}

const char *Description(Instance) { return Title; }

// Lists the item that ChangeFirstId later replaces, which is why controlItem has to stay the first
// field.
const ItemId *UseItems(Instance instance) {
    return SingleItemList(AsFTSView(instance)->controlItem);
}

// Options panel.

const char *const ViewChoices[] = {"Front", "Top", "Side", nullptr};

void BuildPanel(const PanelServices *panels, PanelId panel, HostGlobalFunc global,
                const FTSViewInstance &f) {
    PanelBuilder add(panels, panel);
    add.ItemList("Control object:", global, ItemKindObject, f.controlItem);
    add.Popup("View:", ViewChoices, f.view);
}

// Reads in the order BuildPanel adds: the item first, since its name is looked up from the new
// handle, then the view.
void ReadPanel(const PanelServices *panels, PanelId panel, FTSViewInstance &f) {
    PanelReader read(panels, panel);
    read.Integer(f.controlItem);
    // No object chosen: no name, rather than a name of item 0.
    f.controlName = f.controlItem != 0 ? ItemName(Items(), f.controlItem) : TextString();
    read.Integer(f.view);
}

}  // namespace

std::int32_t ActivateFTSViewShader(std::int32_t version, HostGlobalFunc global, void *local,
                                   void * /*serverData*/) {
    ShaderHandler handler{};
    handler.create = Create;
    handler.destroy = Destroy;
    handler.copy = Copy;
    handler.load = Load;
    handler.save = Save;
    handler.init = Init;
    handler.cleanup = DoNothing(handler.cleanup);
    handler.newTime = NewTime;
    handler.evaluate = Evaluate;
    handler.flags = FlagsColorLuminosityDiffuseAndRays;
    handler.description = Description;
    handler.useItems = UseItems;
    handler.changeID = ChangeFirstId;
    return ActivateHandler(version, global, local, handler);
}

std::int32_t ActivateFTSViewInterface(std::int32_t /*version*/, HostGlobalFunc global, void *local,
                                      void * /*serverData*/) {
    FTSViewInstance *f = AsFTSView(local);
    // Done before the panel is built, so that an instance just loaded, which has only a name, can
    // show its object in the list.
    ResolveControlItem(&f->controlItem, f->controlName, Items());
    return RunInterfacePanel(
        global, Title,
        [&](const PanelServices *panels, PanelId panel) { BuildPanel(panels, panel, global, *f); },
        [&](const PanelServices *panels, PanelId panel) { ReadPanel(panels, panel, *f); },
        PanelNeeds::PanelsAndDrawing);
}
