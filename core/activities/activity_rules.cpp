/*
 * Rules shared by the activity operations: whether new activities are global, whether a name is
 * taken within one owner, whether a billable project activity lacks a rate, and which activity a
 * project preselects.
 */
#include "core/activities/activity_rules.hpp"

#include "core/base/text.hpp"

#include <algorithm>

namespace tallyhour {

bool addsGlobalActivities(ActivityScope scope)
{
  return scope == ActivityScope::global;
}

bool activityNameTaken(const ActivityList& activities, const std::optional<std::string>& owner,
                       std::string_view name, std::string_view exceptId)
{
  // The candidate name is trimmed here, while the stored names are compared as they are.
  const std::string lowered = lowerGerman(trim(name));
  return std::any_of(activities.begin(), activities.end(), [&](const Activity& activity) {
    // Comparing the optionals, an owner of nullopt matches only global activities.
    return activity.id != exceptId && activity.projectId == owner && lowerGerman(activity.name) == lowered;
  });
}

bool activityNeedsOwnRate(bool global, bool billable, std::optional<double> rate)
{
  // Example: a billable project activity with no rate or a rate of -1 needs one, while a rate of 0
  // suffices.
  return !global && billable && !(rate && *rate >= 0);
}

std::optional<std::string> effectiveDefaultActivity(const std::vector<Activity>& offered,
                                                    const std::optional<std::string>& stored)
{
  const auto selectable = [](const Activity& activity) { return !activity.archived; };
  const auto storedOne = std::find_if(offered.begin(), offered.end(), [&](const Activity& activity) {
    // A stored default of nullopt never matches, since an id compared with an empty optional is
    // unequal.
    return selectable(activity) && activity.id == stored;
  });
  if (storedOne != offered.end())
    return storedOne->id;
  const auto first = std::find_if(offered.begin(), offered.end(), selectable);
  return first == offered.end() ? std::nullopt : std::optional<std::string>(first->id);
}

} // namespace tallyhour
