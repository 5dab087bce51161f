/*
 * Checks an activity draft against the store's rules and answers with the text key of the first
 * problem, or null. problemOf reads the name, the billable flag and the hourly rate from the
 * draft. An edit is checked only for a name already taken among its owner's activities. A new
 * activity is checked for a taken name in the list it would join, and then for a missing own rate.
 */
#include "core/views/activity_draft_view.hpp"

#include "core/activities/activity_rules.hpp"
#include "core/base/text.hpp"
#include "core/json/json_values.hpp"

#include <optional>
#include <string>

namespace tallyhour {
namespace {

std::optional<std::string_view> problemOf(const WorkspaceStore& store, std::string_view projectId,
                                          std::string_view activityId, const Json& draft)
{
  const std::string name = textMember(draft, "name").value_or("");
  // As the store reads it: billable unless given as false.
  const Json billableValue = draft.is_object() ? draft.value("billable", Json()) : Json();
  // Only an explicit false makes it non-billable; a missing key, null or a non-boolean value all
  // count as billable.
  const bool billable = !(billableValue.is_boolean() && !billableValue.get<bool>());
  const auto duplicate = [](bool global) {
    return global ? "activities.duplicateGlobal" : "activities.duplicateProject";
  };
  const WorkspaceState& state = store.state();
  if (!activityId.empty()) {
    // An edited activity keeps its owner; an unknown one is left to the store to refuse.
    const Activity* edited = store.findActivity(activityId);
    if (edited && activityNameTaken(state.activities, edited->projectId, name, activityId))
      return duplicate(!edited->projectId);
    return std::nullopt;
  }
  // With no project, or when the activity scope adds global activities, the new activity is
  // checked without an owner, i.e. against the global list.
  const bool global = projectId.empty() || addsGlobalActivities(state.activityScope);
  const std::optional<std::string> owner =
      global ? std::nullopt : std::optional<std::string>(std::string(projectId));
  // An empty name is the store's own refusal.
  if (!trim(name).empty() && activityNameTaken(state.activities, owner, name, {}))
    return duplicate(global);
  const Json rate = draft.is_object() ? draft.value("hourlyRate", Json()) : Json();
  if (activityNeedsOwnRate(global, billable, numericValue(rate)))
    return "activities.rateRequired";
  return std::nullopt;
}

} // namespace

Json activityDraftView(const WorkspaceStore& store, std::string_view projectId, std::string_view activityId,
                       const Json& draft)
{
  const auto problem = problemOf(store, projectId, activityId, draft);
  return Json{{"problem", problem ? Json(std::string(*problem)) : Json(nullptr)}};
}

} // namespace tallyhour
