// The statistics window: one pass over the entries and invoices of the snapshot of the last change, on
// a worker, so the UI thread pays nothing for it.

#include "billing/statistics/statistics_dashboard.hpp"
#include "shell/app/handlers.hpp"

namespace tallyhour::shell {

Reply handle(AppContext& app, const c::QueryStatistics& command)
{
  const auto snapshot = app.snapshot();
  if (!snapshot)
    return refusal(Error{"storage-not-initialized", "Storage has not been initialised", {}});
  const I18n i18n(snapshot->language);
  if (!hasCapability(snapshot->workspace.type, "timeTracking"))
    return refusal(Error{"capabilityMissing", i18n.t("errors.capabilityMissing"), {}});
  return Reply::success(
      statisticsView(snapshot->state, i18n, command.filter, app.clock().now(), snapshot->tags));
}

} // namespace tallyhour::shell
