#pragma once

#include "core/store/store.hpp"

#include <string_view>

namespace tallyhour {

// Judges an activity as typed into a list before it reaches the store. `draft` holds `name`,
// `billable` and `hourlyRate` (a number or null); `activityId` names the activity being edited,
// empty for a new one added from the list of `projectId` (empty: the global list). The reply's
// `problem` is the key of the text that refuses it, or null.
Json activityDraftView(const WorkspaceStore& store, std::string_view projectId, std::string_view activityId,
                       const Json& draft);

} // namespace tallyhour
