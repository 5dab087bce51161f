// The timesheet dialog: its view, "Select all visible" and the CSV export.

#include "core/timesheet/timesheet_csv.hpp"
#include "core/views/timesheet_view.hpp"
#include "shell/app/handlers.hpp"

namespace tallyhour::shell {

Reply handle(AppContext& app, const c::QueryTimesheet& command)
{
  const TimesheetPage page{command.offset.value_or(0), command.limit.value_or(timesheetRowsPage)};
  return Reply::success(timesheetView(app.store(), app.i18n(), app.clock().now(), command.filter, page,
                                      command.batchProjectId.value_or(""), app.searchTexts()));
}

Reply handle(AppContext& app, const c::QueryTimesheetSelectable& command)
{
  return Reply::success(
      timesheetSelectable(app.store(), app.i18n(), app.clock().now(), command.filter, app.searchTexts()));
}

// Runs on a worker over the snapshot of the last change: it walks every entry, which the UI thread
// must not wait for.
Reply handle(AppContext& app, const c::QueryTimesheetCsv& command)
{
  const auto snapshot = app.snapshot();
  if (!snapshot)
    return refusal(Error{"storage-not-initialized", "Storage has not been initialised", {}});
  const I18n i18n(snapshot->language);
  const Time now = app.clock().now();
  const RecordLookup lookup(snapshot->state);
  const TimesheetMatch match =
      matchTimesheet(lookup, i18n, readTimesheetFilter(lookup, command.filter, now), now);
  return Reply::success(
      Json{{"fileName", timesheetCsvFileName(now)}, {"text", timesheetCsv(lookup, i18n, match.positions)}});
}

} // namespace tallyhour::shell
