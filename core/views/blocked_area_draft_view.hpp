#pragma once

#include "core/store/store.hpp"

#include <string_view>

namespace tallyhour {

// The blocked-area dialog ("Edit blocked area") as the core sees it. The page sends its `draft`
// {areaId, date, time, duration, label, repeat (never, daily, weekdays, weekly), weekdays (0 =
// Monday), until, locked} and what the user just did (`change`):
//   open    a new draft: from the stored area when `areaId` names one, else today at now's next full
//           hour
//   repeat  the repeat kind changed: weekly without a weekday takes the weekday of the date
//   anything else: the fields as typed
// The answer carries the draft to show, the `area` to save (null while the fields are invalid),
// whether the stored area is locked (then only the lock switch is saved), whether it is a series,
// whether it may be saved or deleted and the text key of the first problem.
Json blockedAreaFormView(const WorkspaceStore& store, Time now, const Json& draft, std::string_view change);

} // namespace tallyhour
