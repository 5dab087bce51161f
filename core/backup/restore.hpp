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

  OpenedBackup(OpenedBackup&& other) noexcept;
  OpenedBackup& operator=(OpenedBackup&& other) noexcept;
  ~OpenedBackup();

  // Still encrypted: needs the loaded key or a password.
  bool sealed() const;
  // Tries the loaded data key; false when that does not open it (then the password is asked).
  bool unlock(const DataEncryption* loaded);
  // `backupPasswordMismatch` when the password does not open it. Slow (derives a key).
  [[nodiscard]] Result<void> unlock(std::string_view password, const I18n& i18n);

  const simdjson::dom::element& root() const;

private:
  struct Parsed;
  OpenedBackup();
  [[nodiscard]] bool load(std::string_view text);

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

// Whether the workspace holds data worth a safety backup: projects, entries, customers or invoices.
bool holdsData(const WorkspaceState& state);

// The text of the choice between "Restore everything" and "Data only": a warning when the backup
// comes from another workspace, what the two choices do, and how the safety backup is kept.
std::string restoreChoiceText(const OpenedBackup& backup, const WorkspaceEntry& active,
                              const WorkspaceState& current, bool folderSet, const I18n& i18n);

// What a restore works with beside the document.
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
};

struct RestoreOutcome {
  DroppedCounts dropped;
  // The backup's language and theme to apply ("Restore everything" only; each when valid).
  std::optional<Language> language;
  std::optional<std::string> theme;
  // Device secrets from the backup by plugin id, to offer for take-over ("Restore everything" into a
  // workspace without data encryption only).
  Json credentials = Json::object();
  std::string notice; // the final notice, without the credentials' part
};

// Validates, stores the safety backup when the workspace holds data (into the folder when one is
// set, else as a download; nothing is replaced when that fails), replaces the state, restores the
// plugin files when the document carries them, completes onboarding and waits for the save.
[[nodiscard]] Result<RestoreOutcome> restoreBackup(const OpenedBackup& backup, RestoreMode mode,
                                                   RestoreServices& services);

// The restore the Plugin API offers: everything, without dialogs. Sealed documents are refused
// (`backupEncrypted`); the notice is the dropped-records message, or nothing.
[[nodiscard]] Result<std::optional<std::string>> restoreBackupDocument(const Json& document,
                                                                       RestoreServices& services);

// "Backup restored. {count} invalid records were skipped (…)." or nothing when none were.
std::optional<std::string> droppedRecordsMessage(const DroppedCounts& dropped, const I18n& i18n);

} // namespace tallyhour
