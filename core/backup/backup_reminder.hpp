#pragma once

#include "core/model/model.hpp"

#include <string_view>

namespace tallyhour {

enum class BackupReminderStatus { upToDate, due, disabled };

// The interval check alone: the reminder is on and no backup was made yet, or the last one is at
// least `backupReminderDays` days old.
BackupReminderStatus backupReminderStatus(const AppSettings& settings, Time now);

// Whether the reminder shows at start: due, and not dismissed on the same local calendar day.
bool isBackupReminderDue(const AppSettings& settings, Time now);

// The text key of a status (`backup.status.upToDate`, …).
std::string_view backupReminderStatusKey(BackupReminderStatus status);

} // namespace tallyhour
