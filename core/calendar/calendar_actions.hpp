#pragma once

#include "core/calendar/calendar_filter.hpp"
#include "core/i18n/i18n.hpp"
#include "core/store/store.hpp"

#include <string_view>

namespace tallyhour {

// What the calendar's context menu and drawing do with the store: the choices (project, activity,
// start) are the calendar's, the changes the store's own operations.

// The activity an entry of a project gets when nothing else is chosen: the project's default while
// that is offered and not archived, else none.
std::string defaultActivityOf(const WorkspaceStore& store, const Project& project);

// The project a drawn entry gets: the brush project if it still exists, else the project of the
// project filter, else the selected project; refused with `projectRequired` without any.
[[nodiscard]] Result<const Project*> drawingProject(const WorkspaceStore& store, const I18n& i18n,
                                                    std::string_view brushProjectId,
                                                    const CalendarFilter& filter);

// A new entry drawn on [start, end) with the drawing project, its default activity and billability and
// an empty note.
[[nodiscard]] Result<TimeEntry> addDrawnEntry(WorkspaceStore& store, const I18n& i18n,
                                              std::string_view brushProjectId, const CalendarFilter& filter,
                                              Time start, Time end);

// Moves an entry to another project, keeping its activity only when that project offers it unarchived.
[[nodiscard]] Result<TimeEntry> moveEntryToProject(WorkspaceStore& store, const I18n& i18n,
                                                   std::string_view entryId, std::string_view projectId);

enum class DuplicateDay { same, previous, next };

// A copy of an entry (project, duration, note, billability; the activity while still offered, else
// the project's default) that starts where the original ends, or at the same time a day earlier or
// later, moved forward past blocked occurrences.
[[nodiscard]] Result<TimeEntry> duplicateEntry(WorkspaceStore& store, const I18n& i18n,
                                               std::string_view entryId, DuplicateDay day);

// The entries "Fit in" works against: those overlapping the entry that pass the filter.
std::vector<std::string> fitCandidates(const WorkspaceStore& store, const RecordLookup& lookup,
                                       const TimeEntry& entry, const CalendarFilter& filter);

} // namespace tallyhour
