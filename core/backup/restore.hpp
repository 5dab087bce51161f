#pragma once

#include "core/backup/backup_document.hpp"
#include "core/backup/backup_target.hpp"
#include "core/crypto/device_secrets.hpp"
#include "core/model/normalise.hpp"
#include "core/store/store.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace simdjson::dom {
class element;
}

namespace tallyhour {

// The largest backup file a restore reads (50 MiB).
inline constexpr std::size_t kMaxRestoreFileBytes = 52'428'800;

// A backup document read for restoring: parsed once, and opened when it was sealed. The parsed
// tree stays inside the core's own code (its layout depends on how the parser was built).
class OpenedBackup {
public:
  // `backupUnreadable` for text that is not JSON.
  [[nodiscard]] static Result<OpenedBackup> parse(std::string_view text, const I18n& i18n);
  // Reads a chosen file: `fileTooLarge` above 50 MiB, `backupUnreadable` when it cannot be read.
  [[nodiscard]] static Result<OpenedBackup> readFile(const std::filesystem::path& path, const I18n& i18n);
  // A chosen file's bytes as the page read them, in Base64: `fileTooLarge` above 50 MiB,
  // `backupUnreadable` for bytes that are not UTF-8 JSON (nothing is repaired on the way).
  [[nodiscard]] static Result<OpenedBackup> fromBase64(std::string_view base64, const I18n& i18n);

  OpenedBackup(OpenedBackup&& other) noexcept;
  OpenedBackup& operator=(OpenedBackup&& other) noexcept;
  ~OpenedBackup();

  // Still encrypted: needs the loaded key or a password.
  bool sealed() const;
  // Tries the loaded data key; false when that does not open it (then the password is asked).
  // Opened, it is refused when its sealed format is too new or its readable header was altered.
  [[nodiscard]] Result<bool> unlock(const DataEncryption* loaded, const I18n& i18n);
  // `backupPasswordMismatch` when the password does not open it, else refused as above. Slow
  // (derives a key).
  [[nodiscard]] Result<void> unlock(std::string_view password, const I18n& i18n);

  const simdjson::dom::element& root() const;

private:
  struct Parsed;
  OpenedBackup();
  [[nodiscard]] bool load(std::string_view text);
  [[nodiscard]] Result<bool> opened(Result<std::string> plain, const I18n& i18n);

  std::unique_ptr<Parsed> parsed_;
};

enum class RestoreMode { everything, dataOnly };

// The workspace data of a validated document, normalised, with device secrets stripped unless they
// may be kept (`replaceState`); or the same data under the current settings, company and plugin
// switches and settings (`replaceWorkData`). Both refuse with the validation's error, then replace
// the store's whole state as an own change (persistence saves it), and give what was dropped.
[[nodiscard]] Result<DroppedCounts>
replaceState(WorkspaceStore& store, const simdjson::dom::element& document, EncryptedStorage storage);
[[nodiscard]] Result<DroppedCounts> replaceWorkData(WorkspaceStore& store,
                                                    const simdjson::dom::element& document);

// Whether the workspace holds data a restore would replace: any record (projects, activities,
// entries, customers, invoices, blocked areas, plugin data such as notes), a running timer, a company
// profile or plugin settings. The interface settings alone do not count.
bool holdsData(const WorkspaceState& state);

// Whether a restore must first keep a safety backup: the workspace holds data or plugin files, or
// its files cannot be read (then the restore cannot go on; see storeSafetyBackup).
bool needsSafetyBackup(const WorkspaceState& state, const Result<std::vector<BackupFile>>& files);

// The text of the choice between "Restore everything" and "Data only": a warning when the backup
// comes from another workspace, what the two choices do, and how the safety backup is kept.
std::string restoreChoiceText(const OpenedBackup& backup, const WorkspaceEntry& active, bool safetyBackup,
                              bool folderSet, const I18n& i18n);

struct RestoreOutcome {
  DroppedCounts dropped;
  // The backup's language and theme to apply ("Restore everything" only; each when valid).
  std::optional<Language> language;
  std::optional<std::string> theme;
  // Device secrets from the backup by plugin id, to offer for take-over ("Restore everything" into a
  // workspace without data encryption only).
  Json credentials = Json::object();
  std::string notice; // the final notice, without the credentials' part
  // The workspace the restore replaced, with its indexes: a whole workspace's memory, which the
  // caller may free off the UI thread (nothing when it went already).
  std::optional<WorkspaceStore::PreparedState> replaced;
};

// What a restore needs of the running workspace, taken on the UI thread, so that the part that reads
// the whole document and the whole workspace can run on a worker.
struct RestoreInput {
  const Clock& clock;
  const I18n& i18n;
  const WorkspaceState& current;         // as the restore began
  std::uint64_t version;                 // the store's version of `current`
  Result<std::vector<BackupFile>> files; // the workspace's plugin files, for the safety backup
  const WorkspaceEntry& workspace;
  BackupPreferences preferences; // shown now, for the safety backup
  BackupTarget& target;
  const DataEncryption* loaded; // the data key, when data encryption is active
  // The name of a registered plugin that is switched off, nothing otherwise.
  std::function<std::optional<std::string>(std::string_view pluginId)> disabledPluginName;
};

// A restore checked and made safe, ready to replace the workspace.
struct PreparedRestore {
  RestoreMode mode = RestoreMode::everything;
  // The next state, normalised (device secrets stripped where they may not be kept) and indexed
  // against the workspace as the restore began.
  WorkspaceStore::PreparedState next;
  std::optional<std::vector<BackupFile>> files; // the document's files, when it carries a scope
  std::vector<std::string> disabledPlugins;     // "Data only": switched-off plugins with data in it
  RestoreOutcome outcome;                       // its notice is worded when the restore is applied
};

// Stores the safety backup of `current` when it needs one: into the folder when one is set, else as
// a download. Refused (`safetyBackupFailed`, `safetyDownloadFailed`) when it cannot be stored, and
// with `safetyFilesUnreadable` when the plugin files could not be read, as the restore would delete
// them without a copy.
[[nodiscard]] Result<void> storeSafetyBackup(const RestoreInput& input);

// Validates and normalises the document and stores the safety backup (a failure ends the restore).
// Changes nothing of the workspace, so it may run on a worker.
[[nodiscard]] Result<PreparedRestore> prepareRestore(const OpenedBackup& backup, RestoreMode mode,
                                                     const RestoreInput& input);

// What the restore on the UI thread works with beside the document.
struct RestoreServices {
  WorkspaceStore& store;
  const WorkspaceEntry& workspace; // the active workspace
  std::function<Result<PluginFiles>()> files;
  std::function<bool()> flush; // waits for the pending save; false when it failed
  BackupTarget& target;
  const DataEncryption* loaded;  // the data key, when data encryption is active
  BackupPreferences preferences; // shown now, for the safety backup
  // The name of a registered plugin that is switched off, nothing otherwise.
  std::function<std::optional<std::string>(std::string_view pluginId)> disabledPluginName;

  // What a restore of the workspace as `current` needs.
  RestoreInput input(const WorkspaceState& current, Result<std::vector<BackupFile>> files) const;
};

// Replaces the state ("Data only" keeps the settings, company and plugin switches and settings the
// workspace has now), restores the plugin files when the document carries them, completes
// onboarding and waits for the save (`persistFailed`); the notice is worded in the store's language
// as it is then. Should the workspace have changed since the restore was prepared, a safety backup
// of it as it is now is stored first (refused as in storeSafetyBackup, then nothing is replaced).
// UI thread.
[[nodiscard]] Result<RestoreOutcome> applyRestore(PreparedRestore prepared, const RestoreServices& services);

// prepareRestore then applyRestore, in one go.
[[nodiscard]] Result<RestoreOutcome> restoreBackup(const OpenedBackup& backup, RestoreMode mode,
                                                   RestoreServices& services);

// The restore the Plugin API offers: everything, without dialogs. Sealed documents are refused
// (`backupEncrypted`); the outcome's notice is the dropped-records message, or empty.
[[nodiscard]] Result<RestoreOutcome> restoreBackupDocument(const Json& document, RestoreServices& services);

// "Backup restored. {count} invalid records were skipped (…)." or nothing when none were.
std::optional<std::string> droppedRecordsMessage(const DroppedCounts& dropped, const I18n& i18n);

} // namespace tallyhour
