#pragma once

#include "core/i18n/i18n.hpp"
#include "core/store/store.hpp"
#include "core/timesheet/timesheet_results.hpp"

#include <cstdint>
#include <string_view>

namespace tallyhour {

// How many timesheet rows a page carries unless the page asks for another count.
inline constexpr std::int64_t timesheetRowsPage = 50;

struct TimesheetPage {
  std::int64_t offset = 0;
  std::int64_t limit = timesheetRowsPage;
};

// The timesheet dialog's filter bar, asked on the UI thread (it costs the records, not the entries):
// the filter as it applies (choices that disappeared fall back to all), the choices of every filter
// with their labels, the "Reset" filter, whether a delete asks first, and the choices of the batch
// bar for `batchProjectId` ("" for none).
Json timesheetFilterView(const WorkspaceStore& store, const I18n& i18n, Time now, const Json& filter,
                         std::string_view batchProjectId);

// One page of the rows the filter lets through, newest first (entry rows with `selectable`, `can`
// and `reasons`), the key figures (`total` entries, `totalMs`) and the empty text when no row
// matches.
Json timesheetRows(const TimesheetResult& result, TimesheetPage page);

// The ids of the selectable (not invoiced) matches, newest first. Without `entryId` every one:
// "Select all visible" selects these, not just the rows on the screen. With it, those from the row
// `anchorId` to the row `entryId`, both included, wherever the rows are in the list: a Shift range
// reaches rows the page has not loaded. An anchor that is not among the matches selects `entryId`
// alone.
Json timesheetSelectable(const TimesheetResult& result, std::string_view anchorId = {},
                         std::string_view entryId = {});

} // namespace tallyhour
