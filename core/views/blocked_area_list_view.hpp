#pragma once

#include "core/calendar/occurrences.hpp"
#include "core/i18n/i18n.hpp"
#include "core/store/store.hpp"

namespace tallyhour {

// How many days ahead, today included, the list of blocked areas shows.
inline constexpr int blockedListDays = 7;

Json occurrenceJson(const Occurrence& occurrence);

// The occurrences of the blocked areas from the start of today through the next seven days, in
// start order, each with its range text ("{date}, {start}–{end}").
Json blockedAreaListView(const WorkspaceStore& store, const I18n& i18n, Time now);

} // namespace tallyhour
