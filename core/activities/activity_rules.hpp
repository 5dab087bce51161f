#pragma once

#include "core/model/model.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour {

// The longest activity name a list takes, in characters.
inline constexpr int activityNameMaxLength = 100;

// In scope `global` every new activity is global, also when it is added from a project's list.
bool addsGlobalActivities(ActivityScope scope);

// Whether another activity of the same owner (`owner` nullopt: the global ones) already has `name`,
// compared trimmed and lower-cased as German text. `exceptId` is the activity being renamed.
bool activityNameTaken(const ActivityList& activities, const std::optional<std::string>& owner,
                       std::string_view name, std::string_view exceptId);

// A billable project activity needs its own hourly rate (a number of at least 0) to be added;
// global activities fall back to each project's rate.
bool activityNeedsOwnRate(bool global, bool billable, std::optional<double> rate);

// The activity a project preselects among those it offers: the stored default while that is
// offered and not archived, else the first non-archived one; nullopt when none is left.
std::optional<std::string> effectiveDefaultActivity(const std::vector<Activity>& offered,
                                                    const std::optional<std::string>& stored);

} // namespace tallyhour
