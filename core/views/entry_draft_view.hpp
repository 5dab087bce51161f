#pragma once

#include "core/i18n/i18n.hpp"
#include "core/store/store.hpp"

#include <string_view>

namespace tallyhour {

// The longest note the entry form takes, in characters.
inline constexpr int entryNoteMaxLength = 500;

// The manual entry form ("Add manual entry" / "Edit entry") as the core sees it. The page sends its
// `draft` {mode, entryId, projectId, date, time, duration, activityId, note, billable} and what the
// user just did (`change`):
//   open      a new draft: in `add` mode for the selected project at now, with its default
//             activity; in `edit` mode (entryId) from the stored entry
//   now       date and time become now
//   minus     the duration shrinks by 15 minutes, never below 15 minutes
//   plus      the duration grows by 15 minutes
//   project   another project was chosen (edit only): the activity follows the new project
//   activity  another activity was chosen: while adding, billable takes the activity's default
//   anything else: the fields as typed
// The answer carries the draft to show from now on, the projects (edit only) and activities to choose
// from, the parsed `startTime` and `durationMs` (null when invalid), whether "−15m" works
// (`canDecrease`), whether the form may be saved and, if not, the text key of the first problem.
// A field of an edited entry left as shown stands for the entry's exact value, and `changes` (edit
// mode, savable forms only) is the patch for `updateEntry` with just the fields the user changed.
Json entryFormView(const WorkspaceStore& store, const I18n& i18n, Time now, const Json& draft,
                   std::string_view change);

} // namespace tallyhour
