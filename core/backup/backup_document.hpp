#pragma once

#include "core/base/error.hpp"
#include "core/crypto/data_key.hpp"
#include "core/model/model.hpp"
#include "core/storage/plugin_files.hpp"
#include "core/workspaces/workspace_registry.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The backup document: one JSON text holding a workspace's state, its plugin files and the display
// preferences. The plain form (format version 1) is readable JSON; the encrypted form (format
// version 2) keeps the outer facts readable (time, scope, workspace type) and seals the rest, with a
// copy of those facts, as a password envelope under the data key, so the password valid at creation
// time opens it anywhere.
// Both forms are written indented with two spaces.

namespace tallyhour {

inline constexpr std::string_view kBackupApplication = "Tallyhour";
inline constexpr std::string_view kBackupFormat = "tallyhour-backup";
inline constexpr std::string_view kBackupStorageKey = "tallyhour-v1";
// The newest format this version reads: 1 plain, 2 encrypted.
inline constexpr int kEncryptedFormatVersion = 2;

// Whether plugin credentials (`deviceSecrets` in plugin settings) go into the document.
enum class Credentials : bool { excluded, included };

using BackupFile = PluginFile;

struct BackupPreferences {
  std::string locale = "de"; // a known interface language code
  std::string theme = "light";

  bool operator==(const BackupPreferences&) const = default;
};

struct BackupOptions {
  Credentials credentials = Credentials::excluded;
  std::vector<BackupFile> files;
  std::optional<WorkspaceEntry> workspace; // written as null when not known
  BackupPreferences preferences;
  Time exportedAt = 0;
};

// A plain backup, its parts already rendered as compact JSON so that writing it plain or sealing it
// costs one pass over the state's text.
struct BackupDocument {
  std::string exportedAt; // ISO 8601, UTC, milliseconds
  bool credentials = false;
  std::size_t fileCount = 0;
  std::optional<WorkspaceType> workspaceType;
  std::string preferences; // compact JSON object
  std::string workspace;   // compact JSON object or null
  std::string data;        // the workspace state's text
  std::string files;       // compact JSON array; empty when there are no files
};

// A deep copy of the state in backup form; without credentials every plugin's settings lose their
// `deviceSecrets`. Runs over a snapshot on any thread.
BackupDocument createBackup(const WorkspaceState& state, const BackupOptions& options);

// The plain form's text.
std::string plainBackupText(const BackupDocument& document);

// The encrypted form's text, under the loaded data key and its parameters; `data-encryption-not-active`
// without a key.
[[nodiscard]] Result<std::string> encryptedBackupText(const BackupDocument& document,
                                                      const DataEncryption* loaded);

// Whether parsed JSON is a document in the encrypted form (an object with an `encryption` member).
bool isEncryptedBackup(const Json& document);

// Opens an encrypted document into the plain form (format version 1) as text. Without a password
// only the loaded key is tried, and only when the document names its parameters; with a password
// the key is derived from the document's own salt and iterations (slow). A key or password that
// does not open it, or a malformed envelope, is `decryption-failed`; once opened, a sealed format
// version above 2 is `backupFormatTooNew`, and a readable header that differs from its sealed copy
// is `backupTampered`.
[[nodiscard]] Result<std::string> decryptBackup(const Json& document, const DataEncryption* loaded);
[[nodiscard]] Result<std::string> decryptBackup(const Json& document, std::string_view password);

// Milliseconds since the epoch as `YYYY-MM-DDTHH:MM:SS.mmmZ`; and back, for the texts this program
// and other writers of the format produce (nothing for anything else).
std::string isoUtcText(Time instant);
std::optional<Time> parseIsoUtc(std::string_view text);

} // namespace tallyhour
