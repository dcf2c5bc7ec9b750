// The scene a studio session edits. Its one truth is the scene file's text: each edit changes
// that text in place (comments, layout and the untouched values stay as written), and the scene
// model that panels and renders run on is read from it again.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/studio/tool_place.h"
#include "app/studio/tuned_settings.h"
#include "standin/module/module_loader.h"
#include "standin/scene/scene.h"

// A request the studio refuses: the HTTP status and one line saying why.
struct StudioError : std::runtime_error {
    StudioError(int statusCode, const std::string &what)
        : std::runtime_error(what), status(statusCode) {}
    int status;
};

// A tool of the scene: as it runs (its settings played into its records) and as the file
// writes it.
struct StudioTool {
    HandlerClass handlerClass = HandlerClass::Shader;
    ServerUse use;
    ServerUse written;
};

class StudioScene {
public:
    // The scene with each tool's settings played on its panel into its records (the module's
    // work, as every command does it); throws HostError when a panel refuses them.
    using Settle = std::function<Scene(const Scene &written)>;

    // Reads the scene file at path; throws SceneError, and what settle throws.
    StudioScene(std::string path, Settle settle);

    const Scene &scene() const { return scene_; }
    const std::string &path() const { return path_; }

    // The tool at the place; StudioError 404 when the scene has none there, 400 for a stack.
    StudioTool Tool(const std::string &place) const;
    // OK on the tool's panel: the tool takes the records. The file writes the changed settings
    // by name where, played over what the file gives, they make those records; else the
    // records themselves. Nothing changes when the records are the tool's already.
    void Tune(const std::string &place, const std::vector<std::string> &records,
              const std::vector<NamedSetting> &changed);
    // Puts a new tool, with its defaults, at the end of a stack (a replacement where the object
    // has none); returns its place. StudioError 400 for a server of another kind.
    std::string Add(const LoadedModule &module, const std::string &stack,
                    const std::string &server);
    void Remove(const std::string &place);
    // Moves a tool of a stack `by` places up (negative) or down; returns its new place.
    // StudioError 400 when that leaves the stack.
    std::string Move(const std::string &place, int by);

    // The scene as it would be with the tool at the place taking the records, or without the
    // tool when records is null; this scene stays as it is.
    Scene Trial(const std::string &place, const std::vector<std::string> *records) const;

    // Steps back through the changes above, and forward again; false when there is none.
    bool Undo();
    bool Redo();
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    // Whether the scene differs from the file as last read or saved.
    bool unsaved() const { return revision_ != savedRevision_; }

    // The number that names the tool at the place for as long as the studio runs: a tool keeps
    // it when tools before it are removed, and no other tool ever takes it.
    int IdOf(const std::string &place) const;
    // StudioError 409 unless the tool at the place is still the one of that number: the page
    // acted on a scene list that has changed since.
    void RequireId(const std::string &place, int id) const;

    // Writes the scene's text to its file, or to a file of that name in the scene's folder: a
    // temporary file beside it first, renamed over it once whole. Returns the path written.
    std::string Save(const std::string &fileName = "");

    // Where unsaved edits are kept when the studio is stopped: beside the scene file, never
    // over it ("NAME.json" keeps them in "NAME.recovery.json").
    std::string RecoveryPath() const;
    // Writes the scene's text to RecoveryPath as Save writes (whole or not at all) when it has
    // unsaved edits; returns the path written, or "" when there is nothing unsaved.
    std::string KeepUnsaved() const;
    // Takes the text kept by an earlier run as an edit (unsaved, and undo goes back to the
    // file's text) and removes the kept file. StudioError 404 when there is none; SceneError
    // when it does not read as a scene, the file then left as it is.
    void Recover();
    // Removes the kept text, at the user's word; StudioError 404 when there is none.
    void DiscardRecovery();

    // What the page lists: settings, items with their tools, the filter stack and the servers
    // a stack can take.
    nlohmann::json Outline(const LoadedModule &module) const;

private:
    // The scene read from the text: as written, and with every tool's settings played.
    void Rebuild();
    // The stack's tools in a scene (the replacement slot as a stack of none or one).
    static std::vector<ServerUse> *Uses(Scene &scene, const ToolPlace &stack);
    static const std::vector<ServerUse> *Uses(const Scene &scene, const ToolPlace &stack);
    // The place read, its item and surface checked against the scene; StudioError 404.
    ToolPlace Checked(const std::string &text) const;
    std::size_t StackSize(const ToolPlace &stack) const;

    // Writes the scene's text to the file at target through a temporary file beside it.
    void Write(const std::string &target) const;
    // The changes themselves, made through Change.
    void Take(const ToolPlace &place);
    std::string Shift(const ToolPlace &place, int by);

    // What undo and redo step between.
    struct Version {
        std::string text;
        Scene written, scene;
        std::map<std::string, int> ids;
        int revision;
    };
    Version Current() const { return {text_, written_, scene_, ids_, revision_}; }
    void Restore(Version version);
    // Goes back to the newest version of from, keeping the current one on to.
    bool Step(std::vector<Version> &from, std::vector<Version> &to);
    // Makes a change whole or not at all, and remembers the scene from before it for undo.
    template <typename Edit>
    auto Change(Edit edit) -> decltype(edit());

    std::string path_;
    Settle settle_;
    std::string text_;
    Scene written_, scene_;
    mutable std::map<std::string, int> ids_;  // by place, given when first asked for
    mutable int nextId_ = 1;
    static constexpr std::size_t MostUndo = 100;
    std::vector<Version> undo_, redo_;
    int revision_ = 0, savedRevision_ = 0, nextRevision_ = 1;
};
