/*
 * Edits a scene as JSON text: an edit rewrites text_, and Rebuild parses it into written_ and
 * settles that into scene_, so both scenes follow from the text. Tune, Add, Remove, Move and
 * Recover run inside Change, which records the earlier state for undo, or puts it back when the
 * edit throws. Tools are addressed by their place in a stack, while ids_ gives them numbers that
 * travel with them as places shift. Trial works on a copy and leaves text and history alone. Save
 * and KeepUnsaved write the text itself, not the parsed scene.
 */
#include "app/studio/scene.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "app/studio/json_text_edit.h"
#include "standin/base/files.h"
#include "standin/base/output_file.h"
#include "standin/module/records.h"
#include "standin/panels/panel_json.h"
#include "standin/session/servers.h"

using nlohmann::ordered_json;

namespace {
ordered_json RecordsText(const std::vector<std::string> &records) {
    ordered_json texts = ordered_json::array();
    for (const std::string &record : records) texts.push_back(BytesAsText(record));
    return texts;
}

JsonPath Under(JsonPath path, const std::string &key) {
    path.push_back(key);
    return path;
}

// Indexes the item unchecked, so the place must have passed Checked first. The item is then looked
// up by its id through Find, which gives one that can be changed.
SceneItem &ItemOf(Scene &scene, const ToolPlace &place) {
    return *scene.Find(scene.Items(place.itemKind())[place.item].id);
}

}  // namespace

// An unreadable file is reported as SceneError; what Rebuild throws for its text passes through as
// it is.
StudioScene::StudioScene(std::string path, Settle settle)
    : path_(std::move(path)), settle_(std::move(settle)) {
    try {
        text_ = ReadWholeFile(path_);
    } catch (const FileError &e) {
        throw SceneError(e.what());
    }
    Rebuild();
}

// Parsing and settling both finish before either member is assigned, so a throw from them leaves
// written_ and scene_ as they were. text_ already holds the new text by then; Change puts that
// back.
void StudioScene::Rebuild() {
    Scene written = Scene::Parse(text_, path_);
    scene_ = settle_(written);
    written_ = std::move(written);
}

// Runs one edit as a whole: on success the state before it becomes the newest undo step, on any
// exception that state is restored and the exception goes on to the caller. Checks that need no
// edit belong before the call, so that a refused request adds no step.
template <typename Edit>
auto StudioScene::Change(Edit edit) -> decltype(edit()) {
    Version before = Current();
    const auto remember = [this](Version version) {
        // The oldest step is dropped beyond MostUndo, and the redo steps go because they no longer
        // follow from the new state. Restore does not wind nextRevision_ back: after undoing from
        // revision 5 to 4, a new edit gets 6, so it can't be mistaken for a saved revision 5.
        undo_.push_back(std::move(version));
        if (undo_.size() > MostUndo) undo_.erase(undo_.begin());
        redo_.clear();
        revision_ = nextRevision_++;
    };
    try {
        // An edit without a result needs its own branch, since a variable cannot hold void.
        if constexpr (std::is_void_v<decltype(edit())>) {
            edit();
            remember(std::move(before));
        } else {
            auto result = edit();
            remember(std::move(before));
            return result;
        }
    } catch (...) {
        Restore(std::move(before));
        throw;
    }
}

// Takes the parsed scenes from the version rather than parsing again. ids_ returns with the text,
// so tools have the numbers they had then, but nextId_ stays where it is and later numbers are
// still new.
void StudioScene::Restore(Version version) {
    text_ = std::move(version.text);
    written_ = std::move(version.written);
    scene_ = std::move(version.scene);
    ids_ = std::move(version.ids);
    revision_ = version.revision;
}

// Undo and redo are the same step with the stacks exchanged: the current state goes onto one as
// the newest of the other comes off. The revision comes back too, so undoing to the saved state
// gives the saved revision again.
bool StudioScene::Step(std::vector<Version> &from, std::vector<Version> &to) {
    if (from.empty()) return false;
    to.push_back(Current());
    Restore(std::move(from.back()));
    from.pop_back();
    return true;
}

bool StudioScene::Undo() { return Step(undo_, redo_); }

bool StudioScene::Redo() { return Step(redo_, undo_); }

// Checks the item and surface but not the tool's index, which is left to Tool because Add passes a
// stack without one. Filters belong to the scene itself and have no item to check.
ToolPlace StudioScene::Checked(const std::string &text) const {
    const ToolPlace place = ToolPlace::Parse(text);
    const auto nothing = [&text] {
        return StudioError(404, "the scene has nothing at \"" + text + "\"");
    };
    if (place.stack == ToolPlace::Stack::Filters) return place;
    const std::vector<SceneItem> &items = scene_.Items(place.itemKind());
    if (place.item >= items.size()) throw nothing();
    if (place.stack == ToolPlace::Stack::Shaders &&
        place.surface >= items[place.item].surfaces.size()) {
        throw nothing();
    }
    return place;
}

// A replacement is a single optional handler, not a list, so it gives null; callers must handle
// single() before they use the result.
std::vector<ServerUse> *StudioScene::Uses(Scene &scene, const ToolPlace &stack) {
    switch (stack.stack) {
        case ToolPlace::Stack::Filters: return &scene.filters;
        case ToolPlace::Stack::Motion: return &ItemOf(scene, stack).motionHandlers;
        case ToolPlace::Stack::Shaders:
            return &ItemOf(scene, stack).surfaces[stack.surface].shaders;
        case ToolPlace::Stack::Replacement: break;
    }
    return nullptr;
}

const std::vector<ServerUse> *StudioScene::Uses(const Scene &scene, const ToolPlace &stack) {
    return Uses(const_cast<Scene &>(scene), stack);
}

std::size_t StudioScene::StackSize(const ToolPlace &stack) const {
    if (stack.single()) return ItemOf(const_cast<Scene &>(scene_), stack).replacement ? 1 : 0;
    return Uses(scene_, stack)->size();
}

// A single place has no index and counts as 0, so a missing replacement (size 0) fails the same
// range test as index 3 in a stack of 3.
StudioTool StudioScene::Tool(const std::string &text) const {
    const ToolPlace place = Checked(text);
    if (!place.single() && !place.index) {
        throw StudioError(400, "\"" + text + "\" is a stack, not one tool");
    }
    if (place.index.value_or(0) >= StackSize(place)) {
        throw StudioError(404, "the scene has nothing at \"" + text + "\"");
    }
    // The same place is read in the settled and the written scene, though only the settled one was
    // checked: settling must keep items, surfaces and stacks at the same positions.
    const auto use = [&place](const Scene &scene) -> const ServerUse & {
        if (place.single()) return *ItemOf(const_cast<Scene &>(scene), place).replacement;
        return (*Uses(scene, place))[*place.index];
    };
    return {place.handlerClass(), use(scene_), use(written_)};
}

// Unchanged records return before Change, so they add no undo step and keep the redo steps.
void StudioScene::Tune(const std::string &place, const std::vector<std::string> &records,
                       const std::vector<NamedSetting> &changed) {
    const StudioTool tool = Tool(place);
    if (tool.use.records == records) return;
    const JsonPath path = ToolPlace::Parse(place).ToolPath();
    Change([&] {
        const std::string before = text_;
        // The changed values by name, over what the file gives the tool, when they make the
        // records; else the records themselves.
        if (!changed.empty()) {
            try {
                // Existing settings are changed member by member, so the ones not named here stay
                // in the file. Without any, a new object holds just the changed ones.
                const JsonPath settings = Under(path, "settings");
                if (HasValue(text_, settings)) {
                    for (const NamedSetting &setting : changed) {
                        text_ = SetMember(text_, settings, setting.name, setting.value);
                    }
                } else {
                    ordered_json named = ordered_json::object();
                    for (const NamedSetting &setting : changed) named[setting.name] = setting.value;
                    text_ = SetMember(text_, path, "settings", named);
                }
                Rebuild();
                // Returns from the edit, not past Change: the settings form is kept and recorded
                // as one step.
                if (Tool(place).use.records == records) return;
            } catch (const std::exception &) {
                // Settings the panel will not play back: the records say it.
            }
            // The attempt may have thrown halfway or given other records, so the records form
            // starts again from the text before it.
            text_ = before;
        }
        text_ =
            EraseMember(SetMember(text_, path, "records", RecordsText(records)), path, "settings");
        Rebuild();
    });
}

std::string StudioScene::Add(const LoadedModule &module, const std::string &stackText,
                             const std::string &server) {
    const ToolPlace stack = Checked(stackText);
    if (stack.index) throw StudioError(400, "\"" + stackText + "\" is a tool, not a stack");
    try {
        RequireRow(module, ClassName(stack.handlerClass()), server, "server");
    } catch (const UsageError &e) {
        throw StudioError(400, e.what());
    }
    const ordered_json entry{{"server", server}};
    // Taken before the edit, this is also the new tool's index: a stack of 2 holds tools 0 and 1,
    // and the appended one is 2.
    const std::size_t size = StackSize(stack);
    if (stack.single() && size) {
        throw StudioError(409, "the object has a replacement handler already");
    }
    return Change([&] {
        if (stack.single()) {
            text_ = SetMember(text_, stack.ItemPath(), "replacement", entry);
        } else if (HasValue(text_, stack.StackPath())) {
            text_ = AppendElement(text_, stack.StackPath(), entry);
        } else {
            // The file has no such stack yet, so it is created with the new tool as its one
            // element.
            text_ =
                SetMember(text_, stack.ItemPath(), stack.StackKey(), ordered_json::array({entry}));
        }
        Rebuild();
        return stack.single() ? stackText : stack.At(size).Text();
    });
}

void StudioScene::Remove(const std::string &place) {
    Tool(place);  // the tool must be there
    Change([&] { Take(ToolPlace::Parse(place)); });
}

void StudioScene::Take(const ToolPlace &place) {
    if (place.single()) {
        text_ = EraseMember(text_, place.ItemPath(), "replacement");
        ids_.erase(place.Text());
        Rebuild();
        return;
    }
    const std::size_t k = *place.index;
    text_ = EraseElement(text_, place.StackPath(), k);
    Rebuild();
    // The tools after it move up one place, with their numbers.
    ids_.erase(place.Text());
    // The size is already the reduced one. Removing k = 1 from four tools numbered 10, 11, 12, 13
    // leaves size 3: place 1 takes 12 from place 2, then place 2 takes 13 from place 3. Going
    // upwards, each place is emptied before the next number moves in; a tool without a number
    // stays without until IdOf is asked.
    const std::size_t size = StackSize(place);
    for (std::size_t i = k; i < size; ++i) {
        const auto moved = ids_.find(place.At(i + 1).Text());
        if (moved == ids_.end()) continue;
        ids_[place.At(i).Text()] = moved->second;
        ids_.erase(moved);
    }
}

std::string StudioScene::Move(const std::string &place, int by) {
    Tool(place);  // the tool must be there
    const ToolPlace tool = ToolPlace::Parse(place);
    if (tool.single()) throw StudioError(400, "\"" + place + "\" is the only tool of its place");
    return Change([&] { return Shift(tool, by); });
}

std::string StudioScene::Shift(const ToolPlace &place, int by) {
    const std::size_t size = StackSize(place);
    // Signed, so that a move past the top shows as negative: index 1 moved by -2 gives -1 and is
    // refused.
    const std::int64_t to = static_cast<std::int64_t>(*place.index) + by;
    if (to < 0 || to >= static_cast<std::int64_t>(size)) {
        throw StudioError(400, "\"" + place.Text() + "\" cannot move " + std::to_string(by) +
                                   " places in a stack of " + std::to_string(size));
    }
    // One step at a time, each tool swapping places with its neighbour, numbers with it.
    std::size_t at = *place.index;
    // Neighbour swaps keep the other tools in order: moving A by 2 in A B C gives B A C, then B C
    // A. The loop needs only the text and the numbers, so one Rebuild after it is enough.
    while (static_cast<std::int64_t>(at) != to) {
        const std::size_t next = by < 0 ? at - 1 : at + 1;
        text_ = SwapElements(text_, place.StackPath(), at, next);
        // Both numbers are read before either is written, or the second would be lost.
        const int atId = IdOf(place.At(at).Text()), nextId = IdOf(place.At(next).Text());
        ids_[place.At(at).Text()] = nextId;
        ids_[place.At(next).Text()] = atId;
        at = next;
    }
    Rebuild();
    return place.At(at).Text();
}

// Gives a copy of the settled scene with the tool's records replaced or, when records is null,
// with the tool left out. An empty list is not null: it keeps the tool, without records.
Scene StudioScene::Trial(const std::string &text, const std::vector<std::string> *records) const {
    Tool(text);  // the tool must be there
    const ToolPlace place = ToolPlace::Parse(text);
    Scene trial = scene_;
    // Null for filters, which have no item; the branches that use it are for single places, which
    // do.
    SceneItem *item = place.stack == ToolPlace::Stack::Filters ? nullptr : &ItemOf(trial, place);
    if (records) {
        (place.single() ? *item->replacement : (*Uses(trial, place))[*place.index]).records =
            *records;
    } else if (place.single()) {
        item->replacement.reset();
    } else {
        std::vector<ServerUse> &uses = *Uses(trial, place);
        uses.erase(uses.begin() + static_cast<std::ptrdiff_t>(*place.index));
    }
    return trial;
}

// Numbers are given when first asked for, and the counter moves only when one was added. So this
// const method writes to ids_ and nextId_, and concurrent calls need the same lock as edits.
int StudioScene::IdOf(const std::string &place) const {
    const auto [at, added] = ids_.try_emplace(place, nextId_);
    if (added) ++nextId_;
    return at->second;
}

// A place names a position, not a tool: once tool 1 is removed, place 1 may hold the former tool
// 2. Comparing the number stops an edit meant for the old one.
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
    // The length test comes first because the subtraction below it would wrap for shorter names;
    // it also refuses a bare ".json".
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

// An empty name saves to the scene's own path, without the checks for a given name.
std::string StudioScene::Save(const std::string &fileName) {
    std::string target = path_;
    if (!fileName.empty()) {
        // A plain file name: nothing is written outside the scene's folder, nor through a link.
        target = FolderOf(path_) + fileName;
        // lstat looks at a link itself rather than what it points to, so an existing link or
        // folder is refused, while a name not yet in use passes.
        struct stat status {};
        if (!IsPlainJsonName(fileName) ||
            (lstat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode))) {
            throw StudioError(403, "\"" + fileName +
                                       "\": save as takes a plain file name in the scene's "
                                       "folder, ending in .json");
        }
    }
    Write(target);
    // Saving under another name leaves the scene's own file behind the edits, so the saved
    // revision stays.
    if (target == path_) savedRevision_ = revision_;
    return target;
}

void StudioScene::Write(const std::string &target) const {
    // A new temporary file beside the target, put in its place once whole.
    try {
        OutputFile file(target);
        // Commit is told whether the whole text was written, so a short write is not taken for a
        // complete file.
        file.Commit(std::fwrite(text_.data(), 1, text_.size(), file.stream()) == text_.size());
    } catch (const FileError &e) {
        throw StudioError(500, e.what());
    }
}

// "room.json" gives "room.recovery.json"; a path without the ending, such as "room", gets the
// whole suffix added.
std::string StudioScene::RecoveryPath() const {
    constexpr std::size_t Suffix = 5;  // ".json"
    const bool json =
        path_.size() > Suffix && path_.compare(path_.size() - Suffix, Suffix, ".json") == 0;
    return (json ? path_.substr(0, path_.size() - Suffix) : path_) + ".recovery.json";
}

// Leaves savedRevision_ alone: a recovery file does not count as a save.
std::string StudioScene::KeepUnsaved() const {
    if (!unsaved()) return "";
    const std::string kept = RecoveryPath();
    Write(kept);
    return kept;
}

void StudioScene::Recover() {
    const std::string kept = RecoveryPath();
    std::string text;
    try {
        text = ReadWholeFile(kept);
    } catch (const FileError &) {
        throw StudioError(404, "there are no kept edits (" + kept + ")");
    }
    // Kept text equal to the current one makes no undo step, but its file is still removed below.
    if (text != text_) {
        Change([&] {
            text_ = std::move(text);
            try {
                Rebuild();
            } catch (const SceneError &e) {
                // Thrown inside Change, so the current scene comes back, and the removal below is
                // not reached.
                throw StudioError(
                    422, kept + " does not read as a scene (it is left as it is): " + e.what());
            }
        });
    }
    std::remove(kept.c_str());
}

void StudioScene::DiscardRecovery() {
    const std::string kept = RecoveryPath();
    if (std::remove(kept.c_str()) != 0) {
        throw StudioError(404, "there are no kept edits (" + kept + ")");
    }
}
