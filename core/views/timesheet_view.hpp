#pragma once

#include "core/i18n/i18n.hpp"
#include "core/store/store.hpp"
#include "core/timesheet/timesheet_query.hpp"

#include <cstdint>
#include <string_view>

namespace tallyhour {

// How many timesheet rows a page carries unless the page asks for another count.
inline constexpr std::int64_t timesheetRowsPage = 50;

struct TimesheetPage {
  std::int64_t offset = 0;
  std::int64_t limit = timesheetRowsPage;
};

// The timesheet dialog: the filter as it applies (choices that disappeared fall back to all), the
// choices of every filter with their labels, the "Reset" filter, the key figures (`total` entries,
// `totalMs`), one page of rows newest first (entry rows with `selectable`, `can` and `reasons`), the
// empty text when no row matches, and the choices of the batch bar for `batchProjectId` ("" for
// none). `texts` keeps lower-cased texts for the search between queries.
Json timesheetView(const WorkspaceStore& store, const I18n& i18n, Time now, const Json& filter,
                   TimesheetPage page, std::string_view batchProjectId, SearchTexts& texts);

// The ids of every selectable (not invoiced) entry that the filter lets through, newest first:
// "Select all visible" selects these, not just the rows on the page.
Json timesheetSelectable(const WorkspaceStore& store, const I18n& i18n, Time now, const Json& filter,
                         SearchTexts& texts);

} // namespace tallyhour
