// The scene list the page shows: the scene's settings, its items with their tools, the filter
// stack, and the servers each kind of stack can take.
#include <filesystem>

#include "app/studio/scene.h"
#include "standin/module/handler.h"
#include "standin/panels/panel_json.h"

namespace {
// The item kinds by the scene file's list names, in the file's order of lists.
const std::pair<const char *, std::int32_t> ItemLists[] = {
    {"objects", ItemKindObject}, {"lights", ItemKindLight}, {"cameras", ItemKindCamera}};
}  // namespace

// Reads scene_, the scene with every tool's settings played, so the records listed are the ones
// the tools run with. Although const, the call can add to the mutable ids_, because IdOf numbers a
// place when first asked for it; StudioServer therefore calls it under sceneMutex_.
nlohmann::json StudioScene::Outline(const LoadedModule &module) const {
    using nlohmann::json;
    // The place is what the page sends back to name this tool in an edit. A server the module has
    // no panel interface for is still listed, with "panel" false.
    const auto tool = [this, &module](const std::string &place, const std::string &handlerClass,
                                      const ServerUse &use) {
        const bool panel = module.Find(InterfaceClassOf(handlerClass), use.server) != nullptr;
        return json{{"place", place},
                    {"id", IdOf(place)},
                    {"server", use.server},
                    {"records", RecordsJson(use.records)},
                    {"panel", panel}};
    };
    // Appends each tool's position to the stack's place: the second filter becomes "/filters/1".
    // The text must keep the form ToolPlace::Parse reads, or edits from the page would be refused.
    // An empty stack gives an empty "tools" array.
    const auto stackJson = [&tool](const std::string &place, const std::string &handlerClass,
                                   const std::vector<ServerUse> &uses) {
        json tools = json::array();
        for (std::size_t k = 0; k < uses.size(); ++k) {
            tools.push_back(tool(place + "/" + std::to_string(k), handlerClass, uses[k]));
        }
        return json{{"stack", place}, {"class", handlerClass}, {"tools", tools}};
    };
    const SceneSettings &settings = scene_.settings;
    json outline{{"file", path_},
                 {"settings",
                  {{"width", settings.width},
                   {"height", settings.height},
                   {"firstFrame", settings.firstFrame},
                   {"lastFrame", settings.lastFrame},
                   {"fps", settings.framesPerSecond}}}};
    json items = json::array();
    // Indices start again at 0 in each list, since a place counts within its own list: the first
    // light is "/lights/0" however many objects there are.
    for (const auto &[list, kind] : ItemLists) {
        const std::vector<SceneItem> &ofKind = scene_.Items(kind);
        for (std::size_t i = 0; i < ofKind.size(); ++i) {
            const SceneItem &item = ofKind[i];
            const std::string place = "/" + std::string(list) + "/" + std::to_string(i);
            // The kind is the list's name without its last letter, so "objects" gives "object"; a
            // list added to ItemLists needs a name that shortens this way.
            json entry{{"kind", std::string(list).substr(0, std::string(list).size() - 1)},
                       {"name", item.name},
                       {"motion", stackJson(place + "/motion", ClassName(HandlerClass::ItemMotion),
                                            item.motionHandlers)}};
            // Replacement and surfaces are written for objects alone, matching ToolPlace::Parse,
            // which accepts those places only under "objects".
            if (kind == ItemKindObject) {
                const std::string slot = place + "/replacement";
                // The slot holds one tool at most, so "tool" is a single value, null when empty,
                // and the tool's place is the slot's own with no index after it.
                entry["replacement"] = {
                    {"stack", slot},
                    {"class", ClassName(HandlerClass::ObjReplacement)},
                    {"tool", item.replacement ? tool(slot, ClassName(HandlerClass::ObjReplacement),
                                                     *item.replacement)
                                              : json(nullptr)}};
                json surfaces = json::array();
                for (std::size_t j = 0; j < item.surfaces.size(); ++j) {
                    // The second surface of the first object has its shaders at
                    // "/objects/0/surfaces/1/shaders".
                    json surface =
                        stackJson(place + "/surfaces/" + std::to_string(j) + "/shaders",
                                  ClassName(HandlerClass::Shader), item.surfaces[j].shaders);
                    surface["name"] = item.surfaces[j].name;
                    surfaces.push_back(surface);
                }
                entry["surfaces"] = surfaces;
            }
            items.push_back(entry);
        }
    }
    outline["items"] = items;
    outline["unsaved"] = unsaved();
    outline["revision"] = revision_;  // which edit the scene stands at: the page's kept frames
    // Edits an earlier run kept when it was stopped, which the page offers to restore.
    const std::string kept = RecoveryPath();
    // The key is left out when no such file exists, so its presence alone tells the page there is
    // something to restore.
    if (std::filesystem::is_regular_file(kept)) outline["recovery"] = kept;
    outline["canUndo"] = canUndo();
    outline["canRedo"] = canRedo();
    outline["filters"] =
        stackJson("/filters", ClassName(HandlerClass::ImageFilter), scene_.filters);
    json servers = json::object();
    // The servers of every handler class, which the page can add tools of.
    for (const HandlerClassName &handlerClass : HandlerClassNames) {
        // A class the module has no servers for keeps its key with an empty array.
        json names = json::array();
        for (const ServerRow &row : module.rows()) {
            if (row.className == handlerClass.name) names.push_back(row.serverName);
        }
        servers[handlerClass.name] = names;
    }
    outline["servers"] = servers;
    return outline;
}
