/*
 * Builds the ordered list of image filters for a frame. SceneFilterSteps resolves the scene's own
 * filters to module rows, and FilterStack starts from that list and tunes or appends one step per
 * change. Steps point at rows of the session's module, so they must not outlive it.
 */
#include "standin/session/filters.h"

#include "standin/session/servers.h"

std::vector<FilterStep> SceneFilterSteps(const HostSession &session) {
    const Scene &scene = session.host().scene;
    const std::string filterClass = ClassName(HandlerClass::ImageFilter);
    std::vector<FilterStep> steps;
    for (const ServerUse &use : scene.filters) {
        steps.push_back({&RequireRow(session.module(), filterClass, use.server,
                                     scene.path + ": " + use.where + ".server"),
                         use.records});
    }
    return steps;
}

std::vector<FilterStep> FilterStack(HostSession &session, const std::vector<ServerUse> &changes,
                                    Notes &notes) {
    const std::vector<ServerUse> &sceneFilters = session.host().scene.filters;
    std::vector<FilterStep> steps = SceneFilterSteps(session);
    // Runs parallel to steps, so that each step is claimed by one change at most. With scene
    // filters A, A, B, two changes named A tune the first and second step, and a third is
    // appended.
    std::vector<bool> tuned(steps.size(), false);
    for (const ServerUse &change : changes) {
        const ServerRow &row =
            RequireRow(session.module(), ClassName(HandlerClass::ImageFilter), change.server);
        std::size_t at = 0;
        while (at < steps.size() && (tuned[at] || steps[at].row->serverName != change.server)) {
            ++at;
        }
        ServerUse use = change;
        // Settings are played over records, so a change without its own must take the step's
        // before ToolRecordsOf runs.
        if (at < steps.size() && use.records.empty()) use.records = steps[at].records;
        std::vector<std::string> records =
            ToolRecordsOf(session, HandlerClass::ImageFilter, use, notes);
        if (at < steps.size()) {
            steps[at].records = std::move(records);
            tuned[at] = true;
            continue;
        }
        if (!sceneFilters.empty()) {
            notes.push_back(change.where + ": the scene has no " + change.server +
                            "; it is added after the scene's filters");
        }
        steps.push_back({&row, std::move(records)});
        // Keeps the two vectors the same length, and makes a later change of this name add another
        // step.
        tuned.push_back(true);
    }
    return steps;
}
