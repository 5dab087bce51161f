#pragma once

#include "core/i18n/i18n.hpp"
#include "core/json/json.hpp"
#include "core/model/model.hpp"
#include "core/workspaces/workspace_registry.hpp"

#include <optional>
#include <string>

// What Settings › Backup and the backup history show: the decisions and texts, computed here.

namespace tallyhour {

// The reminder intervals offered, in days.
inline constexpr int kBackupReminderChoices[] = {1, 7, 14, 30};

struct BackupSettingsInput {
  const AppSettings& settings;
  std::optional<std::string> folder; // the backup folder, when one is set
  bool encryptionActive = false;     // data encryption is set up and its key loaded
  bool holdsData = false;
  Time now = 0;
};

// {folder, folderText, chooseLabel, canBackUpNow, restoreLimitBytes, encryption {switchShown, on,
// description},
//  reminder {enabled, days, choices, status, lastBackup}, deleteAll {title, message, confirm}}
Json backupSettingsView(const BackupSettingsInput& input, const I18n& i18n);

// The history of a folder listing (the records of `backup_list`), newest first: each entry with its
// `fileName`, `label` (time, else the name), `time`, `safety`, `workspace` (the label when another
// workspace's, else null), `sealing` text, `size` text, `readable` and `deleteText`.
Json backupHistoryEntries(const Json& listing, const WorkspaceEntry& active, const I18n& i18n);

// "{size} KB" rounded (at least 1) below 1,048,576 bytes, else "{size} MB" with one decimal.
std::string backupSizeText(std::uint64_t bytes, const I18n& i18n);

} // namespace tallyhour
