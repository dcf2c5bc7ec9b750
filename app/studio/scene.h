// The scene a studio session edits: the scene model that panels and renders run on, and the
// scene file's JSON beside it (key order kept, comments not), changed together tool by tool
// so that saving writes what the page shows.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin/module/module_loader.h"
#include "standin/scene/scene.h"

// A request the studio refuses: the HTTP status and one line saying why.
struct StudioError : std::runtime_error {
    StudioError(int statusCode, const std::string &what)
        : std::runtime_error(what), status(statusCode) {}
    int status;
};

// A tool of the scene as the page names it, by its place in the scene file:
// "/filters/K", "/objects/I/surfaces/J/shaders/K", "/objects/I/motion/K" (lights and cameras
// too) or "/objects/I/replacement". A stack is the same without the last index.
struct ToolPlace {
    std::string handlerClass;  // "ShaderHandler", "ImageFilterHandler", ...
    ServerUse *use;
};

class StudioScene {
public:
    // The scene as Scene::Load read it from path; the file is read again for its JSON.
    StudioScene(std::string path, Scene scene);

    const Scene &scene() const { return scene_; }
    const std::string &path() const { return path_; }

    // The tool at the place; StudioError 404 when the scene has none there.
    ToolPlace Tool(const std::string &place);
    // Replaces the tool's stored records (as its save wrote them).
    void SetRecords(const std::string &place, const std::vector<std::string> &records);
    // Puts a new tool, with its defaults, at the end of a stack (a replacement where the object
    // has none); returns its place. StudioError 400 for a server of another kind.
    std::string Add(const LoadedModule &module, const std::string &stack,
                    const std::string &server);
    void Remove(const std::string &place);
    // Moves a tool of a stack `by` places up (negative) or down; returns its new place.
    // StudioError 400 when that leaves the stack.
    std::string Move(const std::string &place, int by);

    // The scene as it would be with the tool at the place taking the records, or without the
    // tool when records is null; this scene stays as it is. Throws as SetRecords and Remove.
    Scene Trial(const std::string &place, const std::vector<std::string> *records);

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

    // Writes the scene file, or a file of that name in the scene's folder: a temporary file
    // beside it first, renamed over it once whole. Returns the path written.
    std::string Save(const std::string &fileName = "");

    // What the page lists: settings, items with their tools, the filter stack and the servers
    // a stack can take.
    nlohmann::json Outline(const LoadedModule &module) const;

private:
    struct Located {
        std::string handlerClass;
        std::vector<ServerUse> *uses = nullptr;      // a stack, or
        std::optional<ServerUse> *single = nullptr;  // an object's replacement slot
        nlohmann::ordered_json *json = nullptr;      // the stack's array, or the object
        std::string where;                           // "objects[0].motion", for messages
    };
    Located Locate(const std::string &stack, bool create);
    // The changes themselves, made through Change.
    void StoreRecords(const std::string &place, const std::vector<std::string> &records);
    std::string Put(const LoadedModule &module, const std::string &stack,
                    const std::string &server);
    void Take(const std::string &place);
    std::string Shift(const std::string &place, int by);

    // What undo and redo step between.
    struct Version {
        Scene scene;
        nlohmann::ordered_json document;
        std::map<std::string, int> ids;
        int revision;
    };
    Version Current() const { return {scene_, document_, ids_, revision_}; }
    void Restore(Version version);
    void Remember(Version before);
    // Goes back to the newest version of from, keeping the current one on to.
    bool Step(std::vector<Version> &from, std::vector<Version> &to);
    // Makes a change whole or not at all, and remembers the scene from before it for undo.
    template <typename Edit>
    auto Change(Edit edit) -> decltype(edit());

    std::string path_;
    Scene scene_;
    nlohmann::ordered_json document_;
    mutable std::map<std::string, int> ids_;  // by place, given when first asked for
    mutable int nextId_ = 1;
    static constexpr std::size_t MostUndo = 100;
    std::vector<Version> undo_, redo_;
    int revision_ = 0, savedRevision_ = 0, nextRevision_ = 1;
};
