// The image filters a frame goes through: the scene's stack, with the user's changes applied
// the same way whether they come from the command line or elsewhere.
#pragma once

#include <vector>

#include "standin/frames/filter_stack.h"
#include "standin/session/session.h"

// The scene's image filters in order, each with its row and records.
std::vector<FilterStep> SceneFilterSteps(const HostSession &session);

// The scene's stack with changes, each a filter by name with its records and settings: a filter
// the scene has is tuned in place (the change's records, if any, replace its own, and the
// settings are played over them), the first of that name not tuned yet, the rest kept as they
// are; a filter it lacks is added after the scene's filters, with a note when the scene has
// filters of its own (they are kept, not replaced). UsageError for a name that is no filter.
std::vector<FilterStep> FilterStack(HostSession &session, const std::vector<ServerUse> &changes,
                                    Notes &notes);
