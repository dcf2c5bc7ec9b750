// Work on a scene's own tools, alike for both front ends: a generic command run at a frame,
// and a tool of the scene found by its server and place, to open its panel or tune it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standin/panels/panels.h"
#include "standin/session/session.h"

// Runs the generic command of row to its end over the scene as it stands at frame, its panels
// played by script. A command's own Frame control (the distance measurers' slider) starts at
// that frame, so that its readouts are the frame's. Returns the command's status.
std::int32_t RunCommandAt(HostSession &session, const ServerRow &row, std::int32_t frame,
                          std::vector<PanelAction> script);

// Where a tool sits in a scene: an item's motion or replacement, a surface's shader stack, or
// the scene's filters. item and surface are "" where they do not apply.
struct SceneTool {
    HandlerClass handlerClass = HandlerClass::Shader;
    std::string item, surface;
    ServerUse *use = nullptr;
    // "object Ball, surface Default" or "the scene's filters", for messages.
    std::string Describe() const;
};

// Every use of the server in the scene, in the scene's order.
std::vector<SceneTool> SceneToolsOf(Scene &scene, const std::string &server);

// The scene's one use of the server on the item and surface named ("" for any): a UsageError
// that lists the places when there are several to choose from (and the options that choose),
// or none. Null when the scene does not use the server at all and required is false.
SceneTool *PickSceneTool(std::vector<SceneTool> &tools, const std::string &server,
                         const std::string &item, const std::string &surface, bool required);

// A change the user asks of a tool by its server's name: records and settings, and for a tool
// on an item, the item and surface it sits on ("" for any).
struct ToolChange {
    ServerUse use;
    std::string item, surface;
};

// Tunes the scene's own tools that the changes name and that are no image filters (a surface's
// shader, an item's motion or replacement) in place: the change's records, if any, replace the
// tool's and its settings are played over them. Returns the image filters' changes, in order,
// for FilterStack. UsageError for a server the scene does not use that is no image filter, or
// a choice of places left open (PickSceneTool).
std::vector<ServerUse> TuneSceneTools(HostSession &session, const std::vector<ToolChange> &changes,
                                      Notes &notes);
