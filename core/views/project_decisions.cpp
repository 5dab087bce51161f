/*
 * Decides, for each project row, which panel actions are allowed, and the text key of the first
 * reason for any refusal. The constructor takes the workspace-wide facts once: whether the
 * workspace owns its master data, whether a timer runs, and whether more than one project is
 * listed. `addTo` then runs per row and only looks up the project's invoiced state and which
 * project the timer belongs to.
 */
#include "core/views/project_decisions.hpp"

#include <optional>
#include <string_view>

namespace tallyhour {

ProjectDecisions::ProjectDecisions(const WorkspaceStore& store, WorkspaceType type,
                                   std::int64_t visibleProjects)
    : store_(store), ownsMasterData_(hasCapability(type, "ownMasterData")),
      timerRunning_(store.state().activeTimer.has_value()), severalProjects_(visibleProjects > 1)
{
}

void ProjectDecisions::addTo(Json& row, const Project& project) const
{
  const auto& timer = store_.state().activeTimer;
  const bool invoiced = store_.hasInvoicedEntries(project.id);
  // The first reason that applies; nullopt allows the action.
  const auto firstOf = [](std::initializer_list<std::pair<bool, std::string_view>> conditions) {
    for (const auto& [applies, reason] : conditions) {
      if (applies)
        return std::optional<std::string_view>(reason);
    }
    return std::optional<std::string_view>();
  };
  constexpr std::string_view readOnly = "projects.readOnlyHint";
  constexpr std::string_view lockedTimer = "projects.lockedTimer";
  constexpr std::string_view lockedInvoiced = "projects.lockedInvoiced";
  const std::pair<std::string_view, std::optional<std::string_view>> decisions[] = {
      {"select", firstOf({{timer && timer->projectId != project.id, "projects.switchBlocked"}})},
      {"rename",
       firstOf({{!ownsMasterData_, readOnly}, {timerRunning_, lockedTimer}, {invoiced, lockedInvoiced}})},
      {"edit", firstOf({{!ownsMasterData_, readOnly}, {timerRunning_, lockedTimer}})},
      {"duplicate", firstOf({{!ownsMasterData_, readOnly}})},
      {"delete",
       firstOf({{!ownsMasterData_, readOnly}, {timerRunning_, lockedTimer}, {invoiced, lockedInvoiced}})},
      {"move",
       firstOf({{!ownsMasterData_, readOnly}, {timerRunning_, lockedTimer}, {!severalProjects_, ""}})},
  };
  Json can = Json::object();
  Json reasons = Json::object();
  for (const auto& [action, refusal] : decisions) {
    // `!refusal` is true exactly when no condition applied (nullopt).
    can[std::string(action)] = !refusal;
    if (refusal && !refusal->empty())
      reasons[std::string(action)] = std::string(*refusal);
  }
  row["can"] = std::move(can);
  row["reasons"] = std::move(reasons);
}

} // namespace tallyhour
