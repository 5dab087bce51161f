/*
 * Writes finished backups to their targets and builds the text of a user backup.
 * saveIntoBackupFolder tries successive folder names. makeUserBackup decides between sealed and
 * plain text. collectBackupFiles reads the plugin files through a supplied opener.
 * folderSaveMessage turns folder error codes into user text.
 */
#include "core/backup/backup_target.hpp"

#include "core/backup/backup_validation.hpp"

namespace tallyhour {

[[nodiscard]] Result<std::string> saveIntoBackupFolder(BackupTarget& target, BackupKind kind, Time now,
                                                       std::string_view workspaceId, Sealing sealing,
                                                       std::string_view content)
{
  // Attempt 0 gives the name without a number; attempts 1 to 9 append "-1" to "-9".
  for (int attempt = 0; attempt < kBackupFolderAttempts; ++attempt) {
    std::string name = backupFolderName(kind, now, workspaceId, attempt, sealing);
    auto saved = target.saveToFolder(name, content);
    if (saved)
      return name;
    // Only `exists` moves on to the next name. Any other refusal ends the loop and is passed on
    // unchanged.
    if (saved.error().code != "exists")
      return std::unexpected(std::move(saved).error());
  }
  // All ten names were taken.
  return fail("exists");
}

std::string folderSaveMessage(const Error& error, const I18n& i18n)
{
  if (error.code == "folderMissing")
    return i18n.t("backup.folder.missing");
  if (error.code == "tooLarge")
    return i18n.t("backup.folder.tooLarge");
  return i18n.t("backup.folder.failed");
}

[[nodiscard]] Result<std::vector<BackupFile>>
collectBackupFiles(const std::function<Result<PluginFiles>()>& files)
{
  // An empty opener gives `storage-not-initialized`. TRY hands back any error from opening before
  // readAll runs.
  auto opened = TRY(files ? files() : fail("storage-not-initialized"));
  return opened.readAll();
}

[[nodiscard]] Result<UserBackup> makeUserBackup(const UserBackupInput& input, const DataEncryption* loaded,
                                                const I18n& i18n)
{
  // Sealing needs both the workspace setting and a loaded key. Without a key the backup is plain,
  // and its credentials are excluded as well.
  const bool seal = input.state.settings.encryptBackups && loaded != nullptr;
  const BackupDocument document =
      createBackup(input.state, BackupOptions{seal ? Credentials::included : Credentials::excluded,
                                              input.files, input.workspace, input.preferences, input.now});
  if (!seal)
    return UserBackup{plainBackupText(document), Sealing::plain};
  auto text = encryptedBackupText(document, loaded);
  // The error from encryption is replaced by `backupNotCreated` with its user text.
  if (!text)
    return std::unexpected(backupError("backupNotCreated", i18n));
  return UserBackup{std::move(*text), Sealing::encrypted};
}

} // namespace tallyhour
