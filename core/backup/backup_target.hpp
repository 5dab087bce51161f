#pragma once

#include "core/backup/backup_document.hpp"
#include "core/backup/backup_names.hpp"
#include "core/base/error.hpp"
#include "core/i18n/i18n.hpp"
#include "core/storage/plugin_files.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour {

// Where finished backups go: the backup folder, when one is set, and the user's downloads. The
// folder refuses with the bare codes of the folder commands (`exists`, `folderMissing`, `tooLarge`,
// …); the shell implements both, tests replace them.
class BackupTarget {
public:
  virtual ~BackupTarget() = default;
  virtual bool hasFolder() const = 0;
  [[nodiscard]] virtual Result<void> saveToFolder(std::string_view fileName, std::string_view content) = 0;
  [[nodiscard]] virtual Result<void> download(std::string_view fileName, std::string_view content) = 0;
};

// Saves under the first free folder name (attempts 0 to 9 on `exists`, then `exists`); gives the name.
[[nodiscard]] Result<std::string> saveIntoBackupFolder(BackupTarget& target, BackupKind kind, Time now,
                                                       std::string_view workspaceId, Sealing sealing,
                                                       std::string_view content);

// The user text of a failed folder save.
std::string folderSaveMessage(const Error& error, const I18n& i18n);

// Every plugin file of the workspace, or why they cannot be read.
[[nodiscard]] Result<std::vector<BackupFile>>
collectBackupFiles(const std::function<Result<PluginFiles>()>& files);

// What a backup for the user is made of: a snapshot, so the work can run on a worker.
struct UserBackupInput {
  WorkspaceState state;
  std::vector<BackupFile> files;
  std::optional<WorkspaceEntry> workspace;
  BackupPreferences preferences;
  Time now = 0;
};

struct UserBackup {
  std::string text;
  Sealing sealing = Sealing::plain;
};

// Encrypted with credentials when the workspace encrypts backups and a data key is loaded, else
// plain without credentials. `backupNotCreated` when it cannot be made.
[[nodiscard]] Result<UserBackup> makeUserBackup(const UserBackupInput& input, const DataEncryption* loaded,
                                                const I18n& i18n);

} // namespace tallyhour
