// The backup reminder the main view shows at start, and its "Don’t remind me today".

#include "core/backup/backup_reminder.hpp"
#include "shell/app/handlers.hpp"

namespace tallyhour::shell {

Reply handle(AppContext& app, const c::QueryBackupReminder&)
{
  const AppSettings& settings = app.store().state().settings;
  return Reply::success(Json{{"due", isBackupReminderDue(settings, app.clock().now())},
                             {"message", app.i18n().t("backup.reminder.message")},
                             {"dismiss", app.i18n().t("backup.reminder.dismissToday")}});
}

Reply handle(AppContext& app, const c::CoreDismissBackupReminder&)
{
  (void)app.store().saveSettings(Json{{"backupReminderDismissedAt", app.clock().now()}});
  return Reply::success();
}

} // namespace tallyhour::shell
