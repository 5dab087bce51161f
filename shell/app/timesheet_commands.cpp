// The timesheet dialog: its filter bar on the UI thread; its rows, selections and the CSV export on a
// worker over the snapshot of the last change, from one result per filter.

#include "core/timesheet/timesheet_csv.hpp"
#include "core/views/timesheet_view.hpp"
#include "shell/app/handlers.hpp"

namespace tallyhour::shell {
namespace {

// Refuses until storage has produced a snapshot; otherwise it asks the result cache for the
// snapshot's state, revision and language together with the filter. The rows, selectable and CSV
// handlers all build their answers from this one result.
[[nodiscard]] Result<std::shared_ptr<const TimesheetResult>> timesheetResult(AppContext& app,
                                                                             const Json& filter)
{
  const auto snapshot = app.snapshot();
  if (!snapshot)
    return std::unexpected(Error{"storage-not-initialized", "Storage has not been initialised", {}});
  return app.timesheetResults().resultFor(snapshot->state, snapshot->revision, snapshot->language, filter,
                                          app.clock().now(), snapshot->tags);
}

} // namespace

Reply handle(AppContext& app, const c::QueryTimesheetFilter& command)
{
  // The filter bar is built from the live store on the UI thread, not from a snapshot; a missing
  // batch project counts as "".
  return Reply::success(timesheetFilterView(app.store(), app.i18n(), app.clock().now(), command.filter,
                                            command.batchProjectId.value_or("")));
}

Reply handle(AppContext& app, const c::QueryTimesheet& command)
{
  const auto result = timesheetResult(app, command.filter);
  if (!result)
    return refusal(result.error());
  // Without an offset the page starts at row 0, and without a limit it gets `timesheetRowsPage`
  // rows.
  return Reply::success(
      timesheetRows(**result, {command.offset.value_or(0), command.limit.value_or(timesheetRowsPage)}));
}

Reply handle(AppContext& app, const c::QueryTimesheetSelectable& command)
{
  const auto result = timesheetResult(app, command.filter);
  if (!result)
    return refusal(result.error());
  // A missing anchor or entry id is passed on as "".
  return Reply::success(
      timesheetSelectable(**result, command.anchorId.value_or(""), command.entryId.value_or("")));
}

Reply handle(AppContext& app, const c::QueryTimesheetCsv& command)
{
  const auto result = timesheetResult(app, command.filter);
  if (!result)
    return refusal(result.error());
  const TimesheetResult& matched = **result;
  // The file name uses the current time, and the text lists only the matched positions, taken from
  // the result's state and language.
  return Reply::success(
      Json{{"fileName", timesheetCsvFileName(app.clock().now())},
           {"text", timesheetCsv(RecordLookup(matched.state), matched.i18n, matched.match.positions)}});
}

} // namespace tallyhour::shell
