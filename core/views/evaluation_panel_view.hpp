#pragma once

#include "core/i18n/i18n.hpp"
#include "core/store/store.hpp"
#include "core/tags/entry_tags.hpp"
#include "core/timesheet/period.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tallyhour {

// The part of the panel's rows the page holds: those around the scrolled view.
struct EvaluationWindow {
  std::int64_t offset = 0;
  std::int64_t limit = 50;
};

// The panel's filters. `activityId` is "all", "none" (entries without an activity) or an id.
struct EvaluationFilters {
  PeriodKind period = PeriodKind::all;
  std::string activityId = "all";
  bool openOnly = false;
  EntryTagFilter tags; // the global tag filter, not sent by the page: it hides the live row too

  bool operator==(const EvaluationFilters&) const = default;
};

// The filters as the page sends them ({period, activityId, openOnly}); a missing or unknown value
// means its default, and periods other than today, week, month and all mean all.
EvaluationFilters parseEvaluationFilters(const Json& filters);

// The evaluation panel of the selected project at `now`:
// - `filters`: the filters in force (an activity that is no longer offered falls back to all);
// - `activities`: the activities offered as filters besides all and none: the project's
//   non-archived ones and every one an entry of the project uses, with the `label` the filter shows;
// - `rows`: the window's part of the panel's `rowCount` rows, starting at `offset`: the live row on
//   top when the timer runs on this project and passes the filters, then the matching entries,
//   newest start first, each with `selectable`, `sameAsPrevious` (its note repeats the row above)
//   and `can` {edit, delete, restart, calendar} with `reasons` (text keys);
// - `summary`: the entries' sums, without the live row (`filteredMs`, `entryCount` over everything
//   the filters match, `projectTotalMs`), and `timerStartedAt` when the timer runs on this project:
//   its running time adds to the project total, and to the filtered time when `filteredCountsTimer`
//   (the live row passes the filters, whether or not the window holds it);
// - `empty`: when no row shows, the text key and the action (`showAll`, `resetFilters` or null);
// - `now` (the page counts the live row on from it), `twoColumns`, `confirmDelete`.
// The rows and sums come from the entry index, so a query costs the rows it returns, the entries of
// a bounded period it sums, and a step through the index for each row before the window.
Json evaluationPanelView(const WorkspaceStore& store, const I18n& i18n, Time now,
                         const EvaluationFilters& filters, EvaluationWindow window = {});

// The ids of the selectable entries from the row `anchorId` to the row `entryId`, both included, in
// the order the rows show, wherever the rows are in the list: a Shift range reaches rows the page has
// not loaded. An anchor that the filters do not let through selects `entryId` alone.
Json evaluationRange(const WorkspaceStore& store, Time now, const EvaluationFilters& filters,
                     std::string_view anchorId, std::string_view entryId);

// The selection bar's decisions for the selected entries `entryIds` of the selected project:
// `canInvoice` when at least one of them is still open and billable. Costs the selection, wherever
// its rows are in the list.
Json evaluationSelection(const WorkspaceStore& store, std::span<const std::string> entryIds);

} // namespace tallyhour
