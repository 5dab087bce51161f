/*
 * WorkspaceStore's activity operations list, add, edit, archive and delete activities, remove
 * unused project activities and switch the workspace's activity scope. Each add, update, delete,
 * cleanup and scope change checks the ownMasterData capability first. It then writes through a
 * StoreTransaction that also raises an activity:changed hook. A scope change either merges
 * same-named activities into global ones or copies the globals each project uses into that
 * project. mergeActivityInto combines the records, and repointActivity moves project defaults,
 * entries and the running timer over to the surviving activity.
 */
#include "core/store/store.hpp"
#include "core/store/transaction.hpp"

#include "core/activities/activity_rules.hpp"

#include "core/base/text.hpp"
#include "core/json/json_values.hpp"
#include "core/model/money_limit.hpp"
#include "core/model/serialise.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

namespace tallyhour {
namespace {

// Any text other than "global" or "mixed", the empty one included, selects the project scope.
ActivityScope parseScope(std::string_view scope)
{
  if (scope == "global")
    return ActivityScope::global;
  if (scope == "mixed")
    return ActivityScope::mixed;
  return ActivityScope::project;
}

} // namespace

std::vector<Activity> WorkspaceStore::getProjectActivities(std::string_view projectId,
                                                           bool includeArchived) const
{
  std::vector<Activity> offered;
  for (const auto& activity : state_.activities) {
    if (activityBelongsTo(activity, projectId) && (includeArchived || !activity.archived))
      offered.push_back(activity);
  }
  const Language language = services_.i18n.language();
  // Archived activities sort after active ones, then by name collated in the interface language.
  // The stable sort keeps stored order for names that collate equal.
  std::stable_sort(offered.begin(), offered.end(), [&](const Activity& a, const Activity& b) {
    if (a.archived != b.archived)
      return !a.archived;
    return collate(language, a.name, b.name) < 0;
  });
  return offered;
}

std::optional<Activity> WorkspaceStore::getEntryActivity(std::string_view entryId) const
{
  const TimeEntry* entry = findEntry(entryId);
  if (!entry || !entry->activityId)
    return std::nullopt;
  const Activity* activity = findActivity(*entry->activityId);
  // A global activity (no projectId) is accepted for any entry. One owned by a project other than
  // the entry's gives nullopt, as does an unknown entry or activity id.
  if (!activity || (activity->projectId && *activity->projectId != entry->projectId))
    return std::nullopt;
  return *activity;
}

Result<Activity> WorkspaceStore::addActivity(std::string_view projectId, std::string_view name,
                                             std::optional<bool> billable, const Json& hourlyRate)
{
  if (auto missing = missingCapability("ownMasterData"))
    return std::unexpected(*missing);
  std::optional<std::string> owner;
  // In global scope the activity gets no owner and the project id may be empty, though a non-empty
  // one must exist. Otherwise the project must exist and becomes the owner, and the name is
  // checked against that owner's activities only.
  if (addsGlobalActivities(state_.activityScope)) {
    if (!projectId.empty() && !findProject(projectId))
      return std::unexpected(error("projectNotFound"));
  } else {
    if (!findProject(projectId))
      return std::unexpected(error("projectNotFound"));
    owner = std::string(projectId);
  }
  std::string trimmed = trim(name);
  if (trimmed.empty())
    return std::unexpected(error("activityNameRequired"));
  if (activityNameTaken(state_.activities, owner, trimmed, {}))
    return std::unexpected(error("duplicateActivityProject"));
  const std::optional<double> rate = activityRate(hourlyRate);
  // A missing rate compares as less than any value, so nullopt passes and is stored as no rate.
  if (rate >= moneyInputLimit)
    return std::unexpected(error("hourlyRateTooLarge"));

  Activity activity;
  activity.id = services_.ids.next("activity");
  activity.projectId = owner;
  activity.name = std::move(trimmed);
  // Billable unless the caller passes false.
  activity.billable = billable.value_or(true);
  activity.hourlyRate = rate;
  activity.createdAt = services_.clock.now();
  StoreTransaction transaction(*this);
  transaction.append(activity);
  transaction.hook("activity:changed", Json{{"activity", toJson(activity)}, {"action", "created"}});
  return activity;
}

Result<Activity> WorkspaceStore::updateActivity(std::string_view activityId, const Json& changes)
{
  if (auto missing = missingCapability("ownMasterData"))
    return std::unexpected(*missing);
  const auto position = activityPositions_.find(state_.activities, activityId);
  if (!position)
    return std::unexpected(error("activityNotFound"));
  // The edits go to a copy, so a refusal after a partial change (a valid name but a rate too
  // large, say) leaves the stored activity untouched.
  Activity updated = state_.activities[*position];
  if (const auto name = textMember(changes, "name")) {
    updated.name = trim(*name);
    if (updated.name.empty())
      return std::unexpected(error("activityNameRequired"));
    // The owner stays the activity's own, so a rename never moves it between projects. Its own id
    // is excluded, so changing only the letter case passes.
    if (activityNameTaken(state_.activities, updated.projectId, updated.name, updated.id)) {
      return std::unexpected(error("duplicateActivityProject"));
    }
  }
  if (const auto billable = changes.find("billable"); billable != changes.end()) {
    // Only an explicit false turns billing off; true, null or any non-boolean value turns it on.
    updated.billable = !(billable->is_boolean() && !billable->get<bool>());
  }
  if (const auto rate = changes.find("hourlyRate"); rate != changes.end()) {
    updated.hourlyRate = activityRate(*rate);
    if (updated.hourlyRate >= moneyInputLimit)
      return std::unexpected(error("hourlyRateTooLarge"));
  }
  if (const auto archived = changes.find("archived"); archived != changes.end()) {
    // This is the reverse rule: only an explicit true archives, and any other value present
    // unarchives.
    updated.archived = archived->is_boolean() && archived->get<bool>();
  }
  updated.updatedAt = services_.clock.now();
  // The hook reports "archived" only for a change from active to archived. An edit of an already
  // archived activity is reported as "updated".
  const bool archives = updated.archived && !state_.activities[*position].archived;
  StoreTransaction transaction(*this);
  transaction.replace(*position, updated);
  transaction.hook("activity:changed",
                   Json{{"activity", toJson(updated)}, {"action", archives ? "archived" : "updated"}});
  return updated;
}

Result<Activity> WorkspaceStore::archiveActivity(std::string_view activityId)
{
  // Goes through updateActivity, so it needs the same capability and stamps updatedAt.
  return updateActivity(activityId, Json{{"archived", true}});
}

Result<void> WorkspaceStore::deleteActivity(std::string_view activityIdView)
{
  if (auto missing = missingCapability("ownMasterData"))
    return std::unexpected(*missing);
  // A copy: the caller's text may be the id of the very record removed below.
  const std::string activityId(activityIdView);
  // Deleting an unknown id succeeds without any change.
  if (!findActivity(activityId))
    return {};
  // An activity still used by entries is archived instead of removed, and the archive result is
  // dropped. Project defaults and the active timer do not block removal here.
  if (entryIndex_.activityUses(activityId) > 0) {
    (void)archiveActivity(activityId);
    return {};
  }
  // A project that names it as default falls back to its first activity when the default is resolved.
  StoreTransaction(*this).eraseIf<Activity>(
      [&](const Activity& activity) { return activity.id == activityId; });
  return {};
}

Result<int> WorkspaceStore::removeUnusedProjectActivities()
{
  if (auto missing = missingCapability("ownMasterData"))
    return std::unexpected(*missing);
  // Keyed by project as well as activity, so a project activity counts as used only when its own
  // project's entries, default or running timer refer to it.
  std::set<std::pair<std::string, std::string>> used; // (project id, activity id)
  for (const auto& entry : state_.entries) {
    if (entry.activityId)
      used.emplace(entry.projectId, *entry.activityId);
  }
  for (const auto& project : state_.projects) {
    if (project.defaultActivityId)
      used.emplace(project.id, *project.defaultActivityId);
  }
  if (state_.activeTimer && state_.activeTimer->activityId) {
    used.emplace(state_.activeTimer->projectId, *state_.activeTimer->activityId);
  }
  StoreTransaction transaction(*this);
  const auto removed = transaction.eraseIf<Activity>([&](const Activity& activity) {
    // Global activities (no projectId) are never removed here. The hook fires and the count is
    // returned even when nothing was removed, as 0.
    return activity.projectId && !used.contains({*activity.projectId, activity.id});
  });
  transaction.hook("activity:changed", Json{{"action", "cleanup"}, {"removed", removed}});
  return static_cast<int>(removed);
}

void WorkspaceStore::mergeActivityInto(Activity& kept, const Activity& merged)
{
  // The result is billable if either one was. The kept rate wins unless it has none. The result is
  // archived only if both were.
  kept.billable = kept.billable || merged.billable;
  if (!kept.hourlyRate)
    kept.hourlyRate = merged.hourlyRate;
  kept.archived = kept.archived && merged.archived;
  kept.updatedAt = services_.clock.now();
}

void WorkspaceStore::repointActivity(StoreTransaction& transaction, std::string_view from,
                                     std::string_view to, const std::optional<std::string>& onlyProject)
{
  // A nullopt onlyProject means every project. Otherwise only references from that one project
  // move, and other projects' uses of `from` stay.
  const auto inScope = [&](std::string_view projectId) { return !onlyProject || *onlyProject == projectId; };
  transaction.updateIf<Project>(
      [&](const Project& project) { return project.defaultActivityId == from && inScope(project.id); },
      [&](Project& project) { project.defaultActivityId = std::string(to); });
  transaction.updateEntriesIf(
      [&](const TimeEntry& entry) { return entry.activityId == from && inScope(entry.projectId); },
      [&](TimeEntry& entry) { entry.activityId = std::string(to); });
  if (state_.activeTimer && state_.activeTimer->activityId == from &&
      inScope(state_.activeTimer->projectId)) {
    transaction.activeTimer()->activityId = std::string(to);
  }
}

Result<ActivityScope> WorkspaceStore::setActivityScope(std::string_view requested)
{
  if (auto missing = missingCapability("ownMasterData"))
    return std::unexpected(*missing);
  const ActivityScope scope = parseScope(requested);
  // Asking for the current scope returns at once, with no transaction and no hook.
  if (scope == state_.activityScope)
    return scope;
  StoreTransaction transaction(*this);
  const Time now = services_.clock.now();

  if (scope == ActivityScope::global) {
    std::unordered_map<std::string, std::size_t> keptByName; // lower-cased name → index in `kept`
    std::vector<Activity> kept;
    std::vector<std::pair<std::string, std::string>> repoint; // merged id → kept id
    for (const auto& activity : state_.activities) {
      // Names match lower-cased as German text. The first activity in stored order with a given
      // name is kept and made global under its own id, and each later one is merged into it and
      // listed for repointing. Example: "Design" in project A and "design" in project B become one
      // global "Design" with A's id, and B's entries, default and timer move to it.
      const auto [position, first] = keptByName.emplace(lowerGerman(activity.name), kept.size());
      if (first) {
        kept.push_back(activity);
        kept.back().projectId.reset();
      } else {
        mergeActivityInto(kept[position->second], activity);
        repoint.emplace_back(activity.id, kept[position->second].id);
      }
    }
    // Repointing spans all projects, since a global activity serves every project.
    for (const auto& [from, to] : repoint)
      repointActivity(transaction, from, to, std::nullopt);
    ActivityList merged(std::move(kept));
    // The list is written only when it changed, for example not when every activity was already
    // global with distinct names.
    if (merged != state_.activities)
      transaction.activities() = std::move(merged);
  } else if (!state_.projects.empty()) {
    std::set<std::string> usedGlobals;
    // By position: repointing below changes projects while this loop walks them.
    for (std::size_t p = 0; p < state_.projects.size(); ++p) {
      // Taken by value, so the id and default stay readable after repointing rewrites this project
      // in the state.
      const Project project = state_.projects[p];
      // The global activities this project uses, in the order they are stored.
      std::set<std::string> usedIds;
      // Repointing rewrites entries in place, so the positions the index holds stay valid.
      if (const ProjectEntries* entries = entryIndex_.project(project.id)) {
        for (const auto& key : entries->byStart) {
          if (const auto& activityId = state_.entries[key.second].activityId)
            usedIds.insert(*activityId);
        }
      }
      if (project.defaultActivityId)
        usedIds.insert(*project.defaultActivityId);
      if (state_.activeTimer && state_.activeTimer->projectId == project.id &&
          state_.activeTimer->activityId) {
        usedIds.insert(*state_.activeTimer->activityId);
      }
      std::vector<Activity> globals;
      for (const auto& activity : state_.activities) {
        // Only global activities need moving; activities that have an owner are left as they are.
        if (!activity.projectId && usedIds.contains(activity.id))
          globals.push_back(activity);
      }
      for (const auto& global : globals) {
        usedGlobals.insert(global.id);
        const std::string lowered = lowerGerman(global.name);
        const auto local =
            std::find_if(state_.activities.begin(), state_.activities.end(), [&](const Activity& a) {
              return a.projectId == project.id && lowerGerman(a.name) == lowered;
            });
        std::string target;
        // A same-named activity the project already owns absorbs the global one. Otherwise the
        // global is copied under a new id as the project's own, unmanaged, with a fresh creation
        // time and no update time.
        if (local != state_.activities.end()) {
          target = local->id;
          Activity kept = *local;
          mergeActivityInto(kept, global);
          transaction.replace(local.index(), std::move(kept));
        } else {
          Activity copy = global;
          copy.id = services_.ids.next("activity");
          copy.projectId = project.id;
          copy.createdAt = now;
          copy.updatedAt.reset();
          copy.managed = false;
          target = copy.id;
          transaction.append(std::move(copy));
        }
        // Only this project's references move to the target, so other projects keep pointing at
        // the global until their own turn in the loop.
        repointActivity(transaction, global.id, target, project.id);
      }
    }
    // Globals that no project used stay global. Only those copied or merged away are erased, after
    // every project has been repointed.
    transaction.eraseIf<Activity>(
        [&](const Activity& a) { return !a.projectId && usedGlobals.contains(a.id); });
  }
  transaction.activityScope() = scope;
  // The hook carries only the new scope's name, in both directions.
  transaction.hook("activity:changed", Json{{"activityScope", name(scope)}});
  return scope;
}

} // namespace tallyhour
