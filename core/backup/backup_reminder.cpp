/*
 * Decides from the settings and the current time whether the backup reminder is due, and maps each
 * status to its text key. isBackupReminderDue builds on backupReminderStatus and adds a dismissal
 * that lasts for the local day.
 */
#include "core/backup/backup_reminder.hpp"

#include "core/base/durations.hpp"
#include "core/calendar/local_date.hpp"

namespace tallyhour {

BackupReminderStatus backupReminderStatus(const AppSettings& settings, Time now)
{
  if (!settings.backupReminderEnabled)
    return BackupReminderStatus::disabled;
  // A zero lastBackupAt means no backup was made yet, so the reminder is due at once.
  if (settings.lastBackupAt == 0)
    return BackupReminderStatus::due;
  // Widened to Time before the multiplication. With 7 days, a backup exactly 7 × msPerDay old
  // already counts as due, because the check is >=.
  const Time interval = static_cast<Time>(settings.backupReminderDays) * msPerDay;
  return now - settings.lastBackupAt >= interval ? BackupReminderStatus::due : BackupReminderStatus::upToDate;
}

bool isBackupReminderDue(const AppSettings& settings, Time now)
{
  if (backupReminderStatus(settings, now) != BackupReminderStatus::due)
    return false;
  const Time dismissed = settings.backupReminderDismissedAt;
  // Compares local calendar days: a dismissal at 23:50 no longer holds after midnight.
  return dismissed == 0 || localDateOf(dismissed) != localDateOf(now);
}

std::string_view backupReminderStatusKey(BackupReminderStatus status)
{
  switch (status) {
  case BackupReminderStatus::upToDate:
    return "backup.status.upToDate";
  case BackupReminderStatus::due:
    return "backup.status.due";
  case BackupReminderStatus::disabled:
    break;
  }
  // disabled, and any value not listed, fall through to the disabled key.
  return "backup.status.disabled";
}

} // namespace tallyhour
