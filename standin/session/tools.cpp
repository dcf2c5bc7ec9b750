/*
 * Plays a generic command at a chosen frame, and finds and retunes the tools that a scene already
 * holds. SceneToolsOf walks the scene and collects pointers into it, PickSceneTool narrows them to
 * one, and TuneSceneTools stores new records through the pointer it gets. Those pointers hold only
 * while the scene's lists keep their size, so the list is built anew for each change. Image
 * filters go another way: their changes are handed back to the caller.
 */
#include "standin/session/tools.h"

#include "standin/session/servers.h"

std::int32_t RunCommandAt(HostSession &session, const ServerRow &row, std::int32_t frame,
                          std::vector<PanelAction> script) {
    // Goes in front of the caller's actions, so that a Frame set by the caller comes after this
    // one.
    script.insert(script.begin(), {PanelAction::Kind::Set, "Frame", std::to_string(frame), true});
    session.host().panels().script = std::move(script);
    return session.RunCommand(row, frame);
}

std::string SceneTool::Describe() const {
    if (item.empty()) return "the scene's filters";
    return "\"" + item + "\"" + (surface.empty() ? "" : ", surface \"" + surface + "\"");
}

std::vector<SceneTool> SceneToolsOf(Scene &scene, const std::string &server) {
    std::vector<SceneTool> tools;
    const auto take = [&](HandlerClass handlerClass, const std::string &item,
                          const std::string &surface, ServerUse &use) {
        if (use.server == server) tools.push_back({handlerClass, item, surface, &use});
    };
    for (const std::int32_t kind : {ItemKindObject, ItemKindLight, ItemKindCamera}) {
        for (const SceneItem &each : scene.Items(kind)) {
            // The loop's item is const; looking it up again by id gives the one whose tools can be
            // changed through the pointers kept.
            SceneItem &item = *scene.Find(each.id);
            for (ServerUse &use : item.motionHandlers)
                take(HandlerClass::ItemMotion, item.name, "", use);
            if (item.replacement)
                take(HandlerClass::ObjReplacement, item.name, "", *item.replacement);
            for (SurfaceSettings &surface : item.surfaces) {
                for (ServerUse &use : surface.shaders)
                    take(HandlerClass::Shader, item.name, surface.name, use);
            }
        }
    }
    for (ServerUse &use : scene.filters) take(HandlerClass::ImageFilter, "", "", use);
    return tools;
}

SceneTool *PickSceneTool(std::vector<SceneTool> &tools, const std::string &server,
                         const std::string &item, const std::string &surface, bool required) {
    std::vector<SceneTool *> fit;
    for (SceneTool &tool : tools) {
        if ((item.empty() || tool.item == item) && (surface.empty() || tool.surface == surface))
            fit.push_back(&tool);
    }
    // SceneToolsOf lists filters last and with an empty item, so a filter at the front means that
    // only filters fit. Of two such uses the first is taken, where two shaders would be an error.
    if (fit.size() == 1 || (!fit.empty() && fit.front()->item.empty())) return fit.front();
    if (tools.empty() && !required) return nullptr;
    std::string places;
    for (const SceneTool &tool : tools) places += (places.empty() ? "" : "; ") + tool.Describe();
    const std::string chosen =
        item.empty() && surface.empty()
            ? ""
            : " on " + (item.empty() ? std::string("any item") : "\"" + item + "\"") +
                  (surface.empty() ? "" : ", surface \"" + surface + "\"");
    // Comes before the check of fit, which is empty here too, since places would have nothing to
    // list.
    if (tools.empty()) throw UsageError("--server: the scene does not use " + server);
    if (fit.empty()) {
        throw UsageError("--server: the scene has no " + server + chosen + "; it is used on " +
                         places);
    }
    throw UsageError("--server: the scene uses " + server + " in several places: " + places +
                     "; choose one with --object and --surface");
}

std::vector<ServerUse> TuneSceneTools(HostSession &session, const std::vector<ToolChange> &changes,
                                      Notes &notes) {
    const std::string filterClass = ClassName(HandlerClass::ImageFilter);
    std::vector<ServerUse> filters;
    for (const ToolChange &change : changes) {
        const std::string &server = change.use.server;
        const bool placed = !change.item.empty() || !change.surface.empty();
        if (session.module().Find(filterClass, server)) {
            if (placed) {
                throw UsageError(change.use.where + ": " + server +
                                 " is an image filter; --object and --surface place a shader");
            }
            filters.push_back(change.use);
            continue;
        }
        std::vector<SceneTool> tools = SceneToolsOf(session.host().scene, server);
        // A named place makes the server required. Without one, a server the scene lacks comes
        // back as null.
        SceneTool *tool = PickSceneTool(tools, server, change.item, change.surface, placed);
        // Not the scene's: what the name is instead, or the close names.
        if (!tool) RequireRow(session.module(), filterClass, server, change.use.where);
        ServerUse use = change.use;
        if (use.records.empty()) use.records = tool->use->records;
        // Stored at once: a later change to the same tool that brings no records starts from
        // these.
        tool->use->records = ToolRecordsOf(session, tool->handlerClass, use, notes);
    }
    return filters;
}
