/*
 * Builds the entry list for the selected project: entryListView walks the index's start-ordered
 * set from its newest end, and row turns each entry into JSON with its activity name and allowed
 * actions. Without a selected project, or without index data for it, the list has no rows and a
 * total of 0.
 */
#include "core/views/entry_list_view.hpp"

#include "core/model/serialise.hpp"

#include <algorithm>

namespace tallyhour {
namespace {

Json row(const WorkspaceStore& store, const I18n& i18n, const TimeEntry& entry, bool timerRunning)
{
  Json activityName = nullptr;
  // The name stays null when the entry has no activity or its activity is not found.
  if (entry.activityId) {
    if (const Activity* activity = store.findActivity(*entry.activityId))
      activityName = activity->name.empty() ? i18n.t("names.unnamedActivity") : activity->name;
  }
  Json reasons = Json::object();
  // Invoiced entries are locked whatever else holds: that reason comes first.
  if (entry.invoiced) {
    reasons["edit"] = "entryList.invoicedLocked";
    reasons["delete"] = "entryList.invoicedLocked";
  } else if (timerRunning) {
    reasons["edit"] = "entryList.timerRunning";
  }
  if (timerRunning)
    reasons["restart"] = "errors.timerAlreadyRunning";
  Json can{{"edit", !reasons.contains("edit")},
           {"delete", !reasons.contains("delete")},
           {"restart", !reasons.contains("restart")}};
  return Json{{"entry", toJson(entry)},
              {"activityName", std::move(activityName)},
              {"can", std::move(can)},
              {"reasons", std::move(reasons)}};
}

} // namespace

Json entryListView(const WorkspaceStore& store, const I18n& i18n, std::int64_t limit)
{
  const WorkspaceState& state = store.state();
  const Project* project = store.selectedProject();
  Json rows = Json::array();
  std::int64_t total = 0;
  if (const ProjectEntries* entries = project ? store.entryIndex().project(project->id) : nullptr) {
    total = static_cast<std::int64_t>(entries->byStart.size());
    const bool timerRunning = state.activeTimer.has_value();
    // A negative limit gives no rows, and one above the total gives all of them.
    const auto wanted = std::clamp<std::int64_t>(limit, 0, total);
    auto at = entries->byStart.rbegin();
    for (std::int64_t i = 0; i < wanted; ++i, ++at)
      rows.push_back(row(store, i18n, state.entries[at->second], timerRunning));
  }
  return Json{{"projectId", project ? Json(project->id) : Json(nullptr)},
              {"rows", std::move(rows)},
              {"total", total},
              {"page", entryRowsPage},
              {"confirmDelete", state.settings.confirmEntryDelete}};
}

} // namespace tallyhour
