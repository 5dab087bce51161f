/*
 * Carries out calendar actions through the store: drawing a new entry, moving an entry to another
 * project, duplicating an entry, and listing the entries a "Fit in" works against. Each action
 * first settles its project and activity with drawingProject, activityKeptOrDefault or
 * defaultActivityOf, then hands the change to the store's addEntry or updateEntry and returns that
 * result unchanged. An entry id that names no entry is refused with a translated error whose code
 * is also its text key under "errors.".
 */
#include "core/calendar/calendar_actions.hpp"

#include "core/calendar/blocked_area_queries.hpp"
#include "core/calendar/local_date.hpp"

namespace tallyhour {
namespace {

// The code also names the text, so "entryNotFound" is looked up as "errors.entryNotFound"; the
// third member is left empty.
Error translated(const I18n& i18n, std::string_view code)
{
  return Error{std::string(code), i18n.t("errors." + std::string(code)), {}};
}

// Turns a missing entry into the translated entryNotFound error, which TRY passes up to the
// caller.
[[nodiscard]] Result<const TimeEntry*> requireEntry(const WorkspaceStore& store, const I18n& i18n,
                                                    std::string_view entryId)
{
  const TimeEntry* entry = store.findEntry(entryId);
  if (!entry)
    return std::unexpected(translated(i18n, "entryNotFound"));
  return entry;
}

// The entry's activity when `project` offers it unarchived, else the project's default.
std::string activityKeptOrDefault(const WorkspaceStore& store, const std::optional<std::string>& activityId,
                                  const Project& project)
{
  if (activityId) {
    // The outer result and the inner optional must both hold for the activity to be kept; anything
    // else falls back to the project's default.
    const auto kept = store.resolveActivityForProject(*activityId, project.id, false);
    if (kept && *kept)
      return **kept;
  }
  return defaultActivityOf(store, project);
}

// The wall-clock time stays the same while the date moves, so across a summer-time change the
// shift is not 24 hours in milliseconds.
Time dayShifted(Time instant, int days)
{
  const auto [date, clock] = localDateAndClockOf(instant);
  return localInstant(addDays(date, days), clock.hour, clock.minute, clock.second, clock.millisecond);
}

} // namespace

std::string defaultActivityOf(const WorkspaceStore& store, const Project& project)
{
  if (!project.defaultActivityId)
    return {};
  const auto resolved = store.resolveActivityForProject(*project.defaultActivityId, project.id, false);
  // Both the resolution and its inner value must be present; otherwise the entry gets no activity.
  return resolved && *resolved ? **resolved : std::string();
}

[[nodiscard]] Result<const Project*> drawingProject(const WorkspaceStore& store, const I18n& i18n,
                                                    std::string_view brushProjectId,
                                                    const CalendarFilter& filter)
{
  // An empty brush id skips the lookup, and a brush id that no longer names a project falls
  // through to the filter.
  if (const Project* brush = brushProjectId.empty() ? nullptr : store.findProject(brushProjectId))
    return brush;
  // "all" means no project filter is set, so it offers no project.
  if (const Project* filtered = filter.projectId == "all" ? nullptr : store.findProject(filter.projectId))
    return filtered;
  if (const Project* selected = store.selectedProject())
    return selected;
  return std::unexpected(translated(i18n, "projectRequired"));
}

[[nodiscard]] Result<TimeEntry> addDrawnEntry(WorkspaceStore& store, const I18n& i18n,
                                              std::string_view brushProjectId, const CalendarFilter& filter,
                                              Time start, Time end)
{
  const Project* project = TRY(drawingProject(store, i18n, brushProjectId, filter));
  // The duration is derived from the drawn span: 09:00 to 09:30 gives 1,800,000 ms.
  return store.addEntry(
      {project->id, defaultActivityOf(store, *project), start, end - start, "", std::nullopt});
}

[[nodiscard]] Result<TimeEntry> moveEntryToProject(WorkspaceStore& store, const I18n& i18n,
                                                   std::string_view entryId, std::string_view projectId)
{
  const TimeEntry* entry = TRY(requireEntry(store, i18n, entryId));
  const Project* project = TRY(store.requireProject(projectId));
  const std::string activity = activityKeptOrDefault(store, entry->activityId, *project);
  // An empty activity is sent as JSON null, not as an empty string.
  return store.updateEntry(entryId, Json{{"projectId", project->id},
                                         {"activityId", activity.empty() ? Json(nullptr) : Json(activity)}});
}

[[nodiscard]] Result<TimeEntry> duplicateEntry(WorkspaceStore& store, const I18n& i18n,
                                               std::string_view entryId, DuplicateDay day)
{
  // Taken by value so that its fields are not read through a pointer into the store while addEntry
  // changes it.
  const TimeEntry original = *TRY(requireEntry(store, i18n, entryId));
  const Project* project = TRY(store.requireProject(original.projectId));
  // For the same day the copy follows the original: 09:00 for one hour gives 10:00.
  Time start = original.startTime + original.durationMs;
  if (day != DuplicateDay::same)
    start = dayShifted(original.startTime, day == DuplicateDay::previous ? -1 : 1);
  // Where no free start is found within the search limit the store refuses the blocked one.
  start = firstFreeStart(store.state().blockedAreas, start, original.durationMs).value_or(start);
  return store.addEntry({project->id, activityKeptOrDefault(store, original.activityId, *project), start,
                         original.durationMs, original.note, original.billable});
}

std::vector<std::string> fitCandidates(const WorkspaceStore& store, const RecordLookup& lookup,
                                       const TimeEntry& entry, const CalendarFilter& filter)
{
  std::vector<std::string> ids;
  const EntryList& entries = store.state().entries;
  for (const std::size_t position :
       store.entryIndex().overlapping(entry.startTime, entry.startTime + entry.durationMs)) {
    const TimeEntry& other = entries[position];
    // Skips the entry itself and entries of zero length.
    if (other.id != entry.id && other.durationMs > 0 && passesCalendarFilter(lookup, filter, other.projectId))
      ids.push_back(other.id);
  }
  return ids;
}

} // namespace tallyhour
