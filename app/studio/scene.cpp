#include "app/studio/scene.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>

#include "standin/base/files.h"
#include "standin/base/output_file.h"
#include "standin/module/handler.h"
#include "standin/module/records.h"
#include "standin/panels/panel_json.h"
#include "standin/session/servers.h"

using nlohmann::ordered_json;

namespace {
// The item kinds by the scene file's list names, in the file's order of lists.
const std::pair<const char *, std::int32_t> ItemLists[] = {
    {"objects", ItemKindObject}, {"lights", ItemKindLight}, {"cameras", ItemKindCamera}};

std::int32_t KindOfList(const std::string &list) {
    for (const auto &[name, kind] : ItemLists) {
        if (list == name) return kind;
    }
    return ItemKindObject;
}

std::size_t Index(const std::string &digits, std::size_t size, const std::string &place) {
    const std::size_t index = digits.size() > 6 ? size : std::stoul(digits);
    if (index >= size) throw StudioError(404, "the scene has nothing at \"" + place + "\"");
    return index;
}

ordered_json RecordsText(const std::vector<std::string> &records) {
    ordered_json texts = ordered_json::array();
    for (const std::string &record : records) texts.push_back(BytesAsText(record));
    return texts;
}
}  // namespace

StudioScene::StudioScene(std::string path, Scene scene)
    : path_(std::move(path)), scene_(std::move(scene)) {
    // Scene::Load has checked the file; only its JSON, in key order, is wanted here.
    document_ = ordered_json::parse(ReadWholeFile(path_), nullptr, true, true);
}

template <typename Edit>
auto StudioScene::Change(Edit edit) -> decltype(edit()) {
    Version before = Current();
    try {
        if constexpr (std::is_void_v<decltype(edit())>) {
            edit();
        } else {
            auto result = edit();
            Remember(std::move(before));
            return result;
        }
    } catch (...) {
        Restore(std::move(before));
        throw;
    }
    Remember(std::move(before));
}

void StudioScene::Remember(Version before) {
    undo_.push_back(std::move(before));
    if (undo_.size() > MostUndo) undo_.erase(undo_.begin());
    redo_.clear();
    revision_ = nextRevision_++;
}

void StudioScene::Restore(Version version) {
    scene_ = std::move(version.scene);
    document_ = std::move(version.document);
    ids_ = std::move(version.ids);
    revision_ = version.revision;
}

Scene StudioScene::Trial(const std::string &place, const std::vector<std::string> *records) {
    Version kept = Current();
    try {
        if (records) {
            StoreRecords(place, *records);
        } else {
            Take(place);
        }
    } catch (...) {
        Restore(std::move(kept));
        throw;
    }
    Scene trial = scene_;
    Restore(std::move(kept));
    return trial;
}

bool StudioScene::Step(std::vector<Version> &from, std::vector<Version> &to) {
    if (from.empty()) return false;
    to.push_back(Current());
    Restore(std::move(from.back()));
    from.pop_back();
    return true;
}

bool StudioScene::Undo() { return Step(undo_, redo_); }

bool StudioScene::Redo() { return Step(redo_, undo_); }

StudioScene::Located StudioScene::Locate(const std::string &stack, bool create) {
    static const std::regex pattern(
        R"(^/(?:(filters)|(objects|lights|cameras)/(\d+)/motion|objects/(\d+)/surfaces/(\d+)/shaders|objects/(\d+)/(replacement))$)");
    std::smatch match;
    if (!std::regex_match(stack, match, pattern)) {
        throw StudioError(400, "\"" + stack + "\" names no tool stack of the scene");
    }
    // The JSON array (or object) under key, made when asked for.
    const auto member = [create](ordered_json &parent, const char *key) -> ordered_json * {
        if (!parent.contains(key)) {
            if (!create) return nullptr;
            parent[key] = ordered_json::array();
        }
        return &parent[key];
    };
    Located found;
    if (match[1].matched) {
        found.handlerClass = ClassName(HandlerClass::ImageFilter);
        found.uses = &scene_.filters;
        found.json = member(document_, "filters");
        found.where = "filters";
        return found;
    }
    const std::string list = match[2].matched ? match[2].str() : "objects";
    const std::string digits = match[3].matched   ? match[3].str()
                               : match[4].matched ? match[4].str()
                                                  : match[6].str();
    const std::int32_t kind = KindOfList(list);
    const std::size_t i = Index(digits, scene_.Items(kind).size(), stack);
    SceneItem &item = *scene_.Find(scene_.Items(kind)[i].id);
    ordered_json &itemJson = document_[list][i];
    const std::string where = list + "[" + std::to_string(i) + "]";
    if (match[2].matched) {
        found.handlerClass = ClassName(HandlerClass::ItemMotion);
        found.uses = &item.motionHandlers;
        found.json = member(itemJson, "motion");
        found.where = where + ".motion";
    } else if (match[5].matched) {
        const std::size_t j = Index(match[5].str(), item.surfaces.size(), stack);
        found.handlerClass = ClassName(HandlerClass::Shader);
        found.uses = &item.surfaces[j].shaders;
        found.json = member(itemJson["surfaces"][j], "shaders");
        found.where = where + ".surfaces[" + std::to_string(j) + "].shaders";
    } else {
        found.handlerClass = ClassName(HandlerClass::ObjReplacement);
        found.single = &item.replacement;
        found.json = &itemJson;
        found.where = where + ".replacement";
    }
    return found;
}

ToolPlace StudioScene::Tool(const std::string &place) {
    static const std::regex indexed(R"(^(.*)/(\d+)$)");
    std::smatch match;
    if (std::regex_match(place, match, indexed)) {
        const Located stack = Locate(match[1].str(), false);
        if (!stack.uses) throw StudioError(400, "\"" + place + "\" names no tool of the scene");
        const std::size_t k = Index(match[2].str(), stack.uses->size(), place);
        return {stack.handlerClass, &(*stack.uses)[k]};
    }
    const Located slot = Locate(place, false);
    if (!slot.single) throw StudioError(400, "\"" + place + "\" is a stack, not one tool");
    if (!*slot.single) throw StudioError(404, "the scene has nothing at \"" + place + "\"");
    return {slot.handlerClass, &**slot.single};
}

void StudioScene::SetRecords(const std::string &place, const std::vector<std::string> &records) {
    Change([&] { StoreRecords(place, records); });
}

void StudioScene::StoreRecords(const std::string &place, const std::vector<std::string> &records) {
    static const std::regex indexed(R"(^(.*)/(\d+)$)");
    Tool(place).use->records = records;
    std::smatch match;
    // The records hold every setting now: settings by label would be played over them again.
    ordered_json &tool = std::regex_match(place, match, indexed)
                             ? (*Locate(match[1].str(), false).json)[std::stoul(match[2].str())]
                             : (*Locate(place, false).json)["replacement"];
    tool["records"] = RecordsText(records);
    tool.erase("settings");
}

std::string StudioScene::Add(const LoadedModule &module, const std::string &stack,
                             const std::string &server) {
    return Change([&] { return Put(module, stack, server); });
}

std::string StudioScene::Put(const LoadedModule &module, const std::string &stack,
                             const std::string &server) {
    Located found = Locate(stack, true);
    try {
        RequireRow(module, found.handlerClass, server, "server");
    } catch (const UsageError &e) {
        throw StudioError(400, e.what());
    }
    ServerUse use{server, {}, {}, found.where};
    if (found.single) {
        if (*found.single) throw StudioError(409, "the object has a replacement handler already");
        *found.single = use;
        (*found.json)["replacement"] = ordered_json{{"server", server}};
        return stack;
    }
    use.where += "[" + std::to_string(found.uses->size()) + "]";
    found.uses->push_back(use);
    found.json->push_back(ordered_json{{"server", server}});
    return stack + "/" + std::to_string(found.uses->size() - 1);
}

void StudioScene::Remove(const std::string &place) {
    Change([&] { Take(place); });
}

void StudioScene::Take(const std::string &place) {
    static const std::regex indexed(R"(^(.*)/(\d+)$)");
    Tool(place);  // the tool must be there
    std::smatch match;
    if (!std::regex_match(place, match, indexed)) {
        Located slot = Locate(place, false);
        slot.single->reset();
        slot.json->erase("replacement");
        ids_.erase(place);
        return;
    }
    Located stack = Locate(match[1].str(), false);
    const std::size_t k = std::stoul(match[2].str());
    stack.uses->erase(stack.uses->begin() + static_cast<std::ptrdiff_t>(k));
    stack.json->erase(k);
    // The tools after it move up one place, with their numbers; their names in messages
    // follow.
    ids_.erase(place);
    for (std::size_t i = k; i < stack.uses->size(); ++i) {
        (*stack.uses)[i].where = stack.where + "[" + std::to_string(i) + "]";
        const auto moved = ids_.find(match[1].str() + "/" + std::to_string(i + 1));
        if (moved == ids_.end()) continue;
        ids_[match[1].str() + "/" + std::to_string(i)] = moved->second;
        ids_.erase(moved);
    }
}

std::string StudioScene::Move(const std::string &place, int by) {
    return Change([&] { return Shift(place, by); });
}

std::string StudioScene::Shift(const std::string &place, int by) {
    static const std::regex indexed(R"(^(.*)/(\d+)$)");
    Tool(place);  // the tool must be there
    std::smatch match;
    if (!std::regex_match(place, match, indexed)) {
        throw StudioError(400, "\"" + place + "\" is the only tool of its place");
    }
    Located stack = Locate(match[1].str(), false);
    const std::size_t k = std::stoul(match[2].str());
    const std::int64_t to = static_cast<std::int64_t>(k) + by;
    if (to < 0 || to >= static_cast<std::int64_t>(stack.uses->size())) {
        throw StudioError(400, "\"" + place + "\" cannot move " + std::to_string(by) +
                                   " places in a stack of " + std::to_string(stack.uses->size()));
    }
    // One step at a time, each tool swapping places with its neighbour, names and numbers
    // with it.
    std::size_t at = k;
    const auto placeOf = [&](std::size_t i) { return match[1].str() + "/" + std::to_string(i); };
    while (static_cast<std::int64_t>(at) != to) {
        const std::size_t next = by < 0 ? at - 1 : at + 1;
        std::swap((*stack.uses)[at], (*stack.uses)[next]);
        std::swap((*stack.uses)[at].where, (*stack.uses)[next].where);
        std::swap((*stack.json)[at], (*stack.json)[next]);
        const int atId = IdOf(placeOf(at)), nextId = IdOf(placeOf(next));
        ids_[placeOf(at)] = nextId;
        ids_[placeOf(next)] = atId;
        at = next;
    }
    return placeOf(at);
}

int StudioScene::IdOf(const std::string &place) const {
    const auto [at, added] = ids_.try_emplace(place, nextId_);
    if (added) ++nextId_;
    return at->second;
}

void StudioScene::RequireId(const std::string &place, int id) const {
    if (IdOf(place) != id) {
        throw StudioError(409, "the scene's tools have changed: " + place +
                                   " is another tool now (the page reloads the list)");
    }
}

namespace {
// Whether a name is a plain file name ending in .json, once: no folder, no control character
// (a NUL would end the name where the system reads it), no leading dot.
bool IsPlainJsonName(const std::string &name) {
    constexpr std::size_t Suffix = 5;  // ".json"
    if (name.size() <= Suffix || name[0] == '.' ||
        name.compare(name.size() - Suffix, Suffix, ".json") != 0) {
        return false;
    }
    const std::string stem = name.substr(0, name.size() - Suffix);
    if (stem.size() >= Suffix && stem.compare(stem.size() - Suffix, Suffix, ".json") == 0) {
        return false;
    }
    return !HasControlCharacter(name) && name.find_first_of("/\\") == std::string::npos;
}
}  // namespace

std::string StudioScene::Save(const std::string &fileName) {
    std::string target = path_;
    if (!fileName.empty()) {
        // A plain file name: nothing is written outside the scene's folder, nor through a link.
        target = FolderOf(path_) + fileName;
        struct stat status {};
        if (!IsPlainJsonName(fileName) ||
            (lstat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode))) {
            throw StudioError(403, "\"" + fileName +
                                       "\": save as takes a plain file name in the scene's "
                                       "folder, ending in .json");
        }
    }
    // A new temporary file beside the target, put in its place once whole.
    try {
        OutputFile file(target);
        const std::string text = document_.dump(2, ' ', true) + "\n";
        file.Commit(std::fwrite(text.data(), 1, text.size(), file.stream()) == text.size());
    } catch (const FileError &e) {
        throw StudioError(500, e.what());
    }
    if (target == path_) savedRevision_ = revision_;
    return target;
}

nlohmann::json StudioScene::Outline(const LoadedModule &module) const {
    using nlohmann::json;
    const auto tool = [this, &module](const std::string &place, const std::string &handlerClass,
                                      const ServerUse &use) {
        const bool panel = module.Find(InterfaceClassOf(handlerClass), use.server) != nullptr;
        return json{{"place", place},
                    {"id", IdOf(place)},
                    {"server", use.server},
                    {"records", RecordsJson(use.records)},
                    {"panel", panel}};
    };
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
    for (const auto &[list, kind] : ItemLists) {
        const std::vector<SceneItem> &ofKind = scene_.Items(kind);
        for (std::size_t i = 0; i < ofKind.size(); ++i) {
            const SceneItem &item = ofKind[i];
            const std::string place = "/" + std::string(list) + "/" + std::to_string(i);
            json entry{{"kind", std::string(list).substr(0, std::string(list).size() - 1)},
                       {"name", item.name},
                       {"motion", stackJson(place + "/motion", ClassName(HandlerClass::ItemMotion),
                                            item.motionHandlers)}};
            if (kind == ItemKindObject) {
                const std::string slot = place + "/replacement";
                entry["replacement"] = {
                    {"stack", slot},
                    {"class", ClassName(HandlerClass::ObjReplacement)},
                    {"tool", item.replacement ? tool(slot, ClassName(HandlerClass::ObjReplacement),
                                                     *item.replacement)
                                              : json(nullptr)}};
                json surfaces = json::array();
                for (std::size_t j = 0; j < item.surfaces.size(); ++j) {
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
    outline["canUndo"] = canUndo();
    outline["canRedo"] = canRedo();
    outline["filters"] =
        stackJson("/filters", ClassName(HandlerClass::ImageFilter), scene_.filters);
    json servers = json::object();
    // The servers of every handler class, which the page can add tools of.
    for (const HandlerClassName &handlerClass : HandlerClassNames) {
        json names = json::array();
        for (const ServerRow &row : module.rows()) {
            if (row.className == handlerClass.name) names.push_back(row.serverName);
        }
        servers[handlerClass.name] = names;
    }
    outline["servers"] = servers;
    return outline;
}
