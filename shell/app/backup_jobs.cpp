/*
 * Carries out the shell's side of backups: writing through the target and keeping the single
 * running job. ShellBackupTarget writes folder backups through backupSave and downloads through
 * saveDownload. BackupJobs keeps at most one BackupJob or RestoreJob in a variant guarded by
 * `mutex_`. `begin` fills that slot, `backup()` and `restore()` hand out the job of their kind
 * with `stepMutex_` held, and `end` empties the slot; restore credentials wait in a separate
 * stash.
 */
#include "shell/app/backup_jobs.hpp"

#include "shell/app/window_rules.hpp"
#include "shell/services/backup_folder.hpp"
#include "shell/services/posix_file.hpp"

#include <fcntl.h>

namespace tallyhour::shell {

Result<void> ShellBackupTarget::saveToFolder(std::string_view fileName, std::string_view content)
{
  // Without a configured folder the save is refused as `folderInvalid`.
  if (!folder_)
    return fail("folderInvalid");
  TRY(backupSave(*folder_, fileName, content));
  return {};
}

Result<void> ShellBackupTarget::download(std::string_view fileName, std::string_view content)
{
  TRY(saveDownload(downloads_, fileName, content));
  return {};
}

[[nodiscard]] Result<std::filesystem::path> saveDownload(const std::optional<std::filesystem::path>& folder,
                                                         std::string_view fileName, std::string_view content)
{
  std::error_code error;
  // An unset download folder, or one that cannot be created, gives `writeFailed`.
  if (!folder || (std::filesystem::create_directories(*folder, error), error))
    return fail("writeFailed", "The download folder cannot be used");
  // downloadName picks a name that downloadNameTaken reports free. O_EXCL still refuses a file
  // created in the meantime, and O_NOFOLLOW refuses a symlink.
  const std::string name = downloadName(
      fileName, [&folder](const std::string& candidate) { return downloadNameTaken(*folder, candidate); });
  const auto path = *folder / name;
  // For the owner only: a backup holds the whole workspace, and a plugin's file may hold as much.
  UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file)
    return fail("writeFailed", "The download could not be created");
  // The partial file is removed when writing, fsync or close fails.
  if (!writeAll(file.get(), content) || ::fsync(file.get()) != 0 || !file.close()) {
    std::filesystem::remove(path, error);
    return fail("writeFailed", "The download could not be written");
  }
  return path;
}

Result<void> BackupJobs::begin(std::shared_ptr<BackupJob> job)
{
  return start(std::move(job));
}

Result<void> BackupJobs::begin(std::shared_ptr<RestoreJob> job)
{
  return start(std::move(job));
}

Result<void> BackupJobs::start(Running job)
{
  const std::scoped_lock lock(mutex_);
  if (!std::holds_alternative<std::monostate>(running_))
    return fail("backup-busy", "Another backup or restore is running");
  running_ = std::move(job);
  return {};
}

template <class Job> Result<BackupJobs::Locked<Job>> BackupJobs::locked()
{
  std::shared_ptr<Job> job;
  {
    const std::scoped_lock lock(mutex_);
    // get_if matches only the requested kind, so asking for a backup while a restore runs fails.
    if (const auto* running = std::get_if<std::shared_ptr<Job>>(&running_))
      job = *running;
  }
  if (!job)
    return fail("backup-not-started", "No backup or restore of this kind is running");
  // `mutex_` is released before waiting on `stepMutex_`, so `busy()`, `end()` and `begin()` are
  // not held up by a long step.
  return Locked<Job>{std::move(job), std::unique_lock(stepMutex_)};
}

Result<BackupJobs::Locked<BackupJob>> BackupJobs::backup()
{
  return locked<BackupJob>();
}

Result<BackupJobs::Locked<RestoreJob>> BackupJobs::restore()
{
  return locked<RestoreJob>();
}

void BackupJobs::end()
{
  const std::scoped_lock lock(mutex_);
  running_ = std::monostate{};
}

bool BackupJobs::busy() const
{
  const std::scoped_lock lock(mutex_);
  return !std::holds_alternative<std::monostate>(running_);
}

void BackupJobs::offerCredentials(Json secrets)
{
  const std::scoped_lock lock(mutex_);
  credentials_ = std::move(secrets);
}

Json BackupJobs::takeCredentials()
{
  const std::scoped_lock lock(mutex_);
  // Hands over the stash and leaves an empty object behind.
  return std::exchange(credentials_, Json::object());
}

} // namespace tallyhour::shell
