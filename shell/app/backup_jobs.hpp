#pragma once

#include "core/backup/backup_target.hpp"
#include "core/backup/restore.hpp"
#include "core/crypto/data_key.hpp"
#include "core/i18n/i18n.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

// Backups and restores of the window. Each runs in steps: what it needs of the workspace is taken on
// the UI thread, the work over the whole workspace or document (building, sealing, writing, parsing,
// normalising) runs on a worker, and the result is applied on the UI thread. One runs at a time, as
// only one folder operation may.
namespace tallyhour::shell {

// Writes `content` into the download folder under a free name made from `fileName` (never replacing
// a file), readable by the owner only; the path written. `writeFailed` when it cannot.
[[nodiscard]] Result<std::filesystem::path> saveDownload(const std::optional<std::filesystem::path>& folder,
                                                         std::string_view fileName, std::string_view content);

// The backup folder through the folder service, and downloads written into the download folder
// under a free name (never replacing a file).
class ShellBackupTarget final : public BackupTarget {
public:
  ShellBackupTarget(std::optional<std::string> folder, std::optional<std::filesystem::path> downloads)
      : folder_(std::move(folder)), downloads_(std::move(downloads))
  {
  }
  bool hasFolder() const override { return folder_.has_value(); }
  [[nodiscard]] Result<void> saveToFolder(std::string_view fileName, std::string_view content) override;
  [[nodiscard]] Result<void> download(std::string_view fileName, std::string_view content) override;

private:
  std::optional<std::string> folder_;
  std::optional<std::filesystem::path> downloads_;
};

enum class BackupDestination { download, folder };

// A backup for the user. The worker fills `made`; the UI thread reads it once the worker is done.
struct BackupJob {
  BackupDestination destination;
  UserBackupInput input;
  std::optional<DataEncryption> key;
  I18n i18n;
  ShellBackupTarget target;
  std::optional<Result<Sealing>> made;
};

// A restore from the moment the user chose a backup until it replaced the workspace.
struct RestoreJob {
  I18n i18n;
  WorkspaceState current;
  std::uint64_t version = 0;             // the store's version of `current`
  Result<std::vector<BackupFile>> files; // or why they could not be read
  WorkspaceEntry workspace;
  BackupPreferences preferences;
  std::optional<DataEncryption> key;
  ShellBackupTarget target;
  std::optional<std::string> folder;
  std::map<std::string, std::string, std::less<>> disabledPlugins; // id → name
  std::optional<OpenedBackup> opened;
  std::optional<PreparedRestore> prepared;
};

class BackupJobs {
public:
  // `backup-busy` while another backup or restore runs.
  [[nodiscard]] Result<void> begin(std::shared_ptr<BackupJob> job);
  [[nodiscard]] Result<void> begin(std::shared_ptr<RestoreJob> job);
  // The running job of that kind (`backup-not-started` without one), locked for the caller: a worker
  // step and a UI step never touch one job at the same time.
  template <class Job> struct Locked {
    std::shared_ptr<Job> job;
    std::unique_lock<std::mutex> lock;
    Job* operator->() const { return job.get(); }
  };
  [[nodiscard]] Result<Locked<BackupJob>> backup();
  [[nodiscard]] Result<Locked<RestoreJob>> restore();
  // Ends whatever runs.
  void end();
  bool busy() const;

  // The device secrets of the last "Restore everything", until the user chose what becomes of them.
  void offerCredentials(Json secrets);
  Json takeCredentials();

private:
  using Running = std::variant<std::monostate, std::shared_ptr<BackupJob>, std::shared_ptr<RestoreJob>>;
  [[nodiscard]] Result<void> start(Running job);
  template <class Job> [[nodiscard]] Result<Locked<Job>> locked();

  mutable std::mutex mutex_;
  Running running_;
  // Held by a step while it works on the running job.
  std::mutex stepMutex_;
  Json credentials_ = Json::object();
};

} // namespace tallyhour::shell
