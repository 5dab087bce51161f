#pragma once

#include "core/i18n/i18n.hpp"
#include "core/store/store.hpp"
#include "core/timesheet/period.hpp"

#include <cstdint>
#include <string>

namespace tallyhour {

// How many rows the evaluation panel carries unless the page asks for more.
inline constexpr std::int64_t evaluationRowsPage = 50;

// The panel's filters. `activityId` is "all", "none" (entries without an activity) or an id.
struct EvaluationFilters {
  PeriodKind period = PeriodKind::all;
  std::string activityId = "all";
  bool openOnly = false;

  bool operator==(const EvaluationFilters&) const = default;
};

// The filters as the page sends them ({period, activityId, openOnly}); a missing or unknown value
// means its default, and periods other than today, week, month and all mean all.
EvaluationFilters parseEvaluationFilters(const Json& filters);

// The evaluation panel of the selected project at `now`:
// - `filters`: the filters in force (an activity that is no longer offered falls back to all);
// - `activities`: the activities offered as filters besides all and none: the project's
//   non-archived ones and every one an entry of the project uses;
// - `rows`: the live row on top when the timer runs on this project and passes the filters, then
//   the first `limit` matching entries, newest start first, each with `selectable`,
//   `sameAsPrevious` (its note repeats the row above) and `can` {edit, delete, restart, calendar}
//   with `reasons` (text keys);
// - `summary`: the entries' sums, without the live row (`filteredMs`, `entryCount` over everything
//   the filters match, `projectTotalMs`), and `timerStartedAt` when the timer runs on this project:
//   its running time adds to the project total, and to the filtered time while the live row shows;
// - `empty`: when no row shows, the text key and the action (`showAll`, `resetFilters` or null);
// - `now` (the page counts the live row on from it), `twoColumns`, `confirmDelete`, `page`.
// The rows and sums come from the entry index, so a query costs the rows it returns plus the
// entries of a bounded period it sums.
Json evaluationPanelView(const WorkspaceStore& store, const I18n& i18n, Time now,
                         const EvaluationFilters& filters, std::int64_t limit = evaluationRowsPage);

} // namespace tallyhour
