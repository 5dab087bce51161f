/*
 * Builds the timer panel's view model in one of two shapes. While a timer runs, the panel is
 * locked to the timer's project and activity and refuses a start. Otherwise it offers the selected
 * project's activities, preselects one, and allows a start only when a project is selected. Both
 * shapes set the same keys, starting from `now` and the note limit.
 */
#include "core/views/timer_panel_view.hpp"

#include "core/activities/activity_rules.hpp"

#include <optional>
#include <string>

namespace tallyhour {
namespace {

Json activityChoice(const std::optional<std::string>& id, const std::string& label)
{
  return Json{{"id", id ? Json(*id) : Json(nullptr)}, {"label", label}};
}

Json optionalText(const std::optional<std::string>& text)
{
  return text ? Json(*text) : Json(nullptr);
}

std::string activityLabel(const I18n& i18n, const Activity& activity)
{
  // An unnamed activity gets the translated placeholder, so no choice shows a blank label.
  return activity.name.empty() ? i18n.t("names.unnamedActivity") : activity.name;
}

Json runningPanel(const WorkspaceStore& store, const I18n& i18n, const ActiveTimer& timer, Json panel)
{
  const Project* project = store.findProject(timer.projectId);
  // A timer whose project is no longer found shows the unknown-project text. Otherwise the status
  // is, for example, "Website - Design" when an activity is found.
  std::string status = project ? project->name : i18n.t("timerPanel.unknownProject");
  const Activity* activity = timer.activityId ? store.findActivity(*timer.activityId) : nullptr;
  Json activities = Json::array();
  // The locked panel offers only the running activity, or a single "no activity" choice.
  if (activity) {
    status += " - " + activityLabel(i18n, *activity);
    activities.push_back(activityChoice(activity->id, activityLabel(i18n, *activity)));
  } else {
    activities.push_back(activityChoice(std::nullopt, i18n.t("timerPanel.noActivity")));
  }
  panel["running"] = true;
  panel["startedAt"] = timer.startedAt;
  panel["projectId"] = timer.projectId;
  panel["status"] = std::move(status);
  panel["note"] = timer.note;
  panel["activities"] = std::move(activities);
  // The value is null when the timer has no activity or its activity is no longer found.
  panel["activityId"] = activity ? Json(activity->id) : Json(nullptr);
  panel["locked"] = true;
  panel["canStart"] = false;
  panel["startReason"] = "errors.timerAlreadyRunning";
  return panel;
}

} // namespace

Json timerPanelView(const WorkspaceStore& store, const I18n& i18n, Time now)
{
  Json panel{{"now", now}, {"noteMaxLength", timerNoteMaxLength}};
  // A running timer wins over the selection, even when a different project is selected.
  if (const auto& timer = store.state().activeTimer)
    return runningPanel(store, i18n, *timer, std::move(panel));

  const Project* project = store.selectedProject();
  Json activities = Json::array();
  std::optional<std::string> preselected;
  if (project) {
    const auto offered = store.getProjectActivities(project->id, false);
    for (const auto& activity : offered)
      activities.push_back(activityChoice(activity.id, activityLabel(i18n, activity)));
    // The preselected id comes from the offered activities and the project's default, and stays
    // nullopt without a project.
    preselected = effectiveDefaultActivity(offered, project->defaultActivityId);
  }
  // With no project, or none of its activities offered, a single null-id choice keeps the list
  // from being empty.
  if (activities.empty())
    activities.push_back(activityChoice(std::nullopt, i18n.t("timerPanel.noActivity")));
  panel["running"] = false;
  panel["startedAt"] = nullptr;
  panel["projectId"] = project ? Json(project->id) : Json(nullptr);
  panel["status"] = nullptr;
  panel["note"] = "";
  panel["activities"] = std::move(activities);
  panel["activityId"] = optionalText(preselected);
  panel["locked"] = false;
  // Starting needs only a selected project; without one, the reason is `errors.projectRequired`.
  panel["canStart"] = project != nullptr;
  panel["startReason"] = project ? Json(nullptr) : Json("errors.projectRequired");
  return panel;
}

} // namespace tallyhour
