#pragma once

// The backup folder: a folder the user picked, holding workspace backups as JSON documents. The
// folder and the names come from the user interface and are treated as hostile: only names of the
// backup naming scheme, only regular files (never through a symbolic link), only up to 64 MiB.
//
// Each function is one host command; failures carry the bare code the user interface branches on
// (`nameInvalid`, `folderInvalid`, `folderMissing`, `tooLarge`, `exists`, `notFound`, `readFailed`,
// `writeFailed`, `deleteFailed`). The file name is checked before the folder, so a call with both
// wrong reports `nameInvalid`.

#include "core/base/error.hpp"
#include "core/json/json.hpp"

#include <cstddef>
#include <string_view>

namespace tallyhour::shell {

inline constexpr std::size_t kMaxBackupBytes = 64 * 1024 * 1024;
inline constexpr std::size_t kMaxBackupNameMiddle = 120;

// `tallyhour-backup-` or `tallyhour-safety-backup-`, then 1 to 120 of [A-Za-z0-9_-] (the last
// ones may be a download's copy number such as ` (2)`), then one of `.enc.json`, `.plain.json`,
// `.encrypted.json`, `.json`. No path separator can pass.
bool isBackupFileName(std::string_view name);

// The backups in the folder, newest first: `{name, size, modifiedMs, safety, exportedAt, encrypted,
// workspaceId, workspaceName, readable}`. Entries that are not backups are skipped silently.
[[nodiscard]] Result<Json> backupList(std::string_view folder);

// Writes a new backup, readable by its owner only; never replaces anything already under that name.
// Returns null.
[[nodiscard]] Result<Json> backupSave(std::string_view folder, std::string_view fileName,
                                      std::string_view content);

// The backup's text, unchanged (it must be UTF-8).
[[nodiscard]] Result<Json> backupRead(std::string_view folder, std::string_view fileName);

// Removes the backup. Returns null.
[[nodiscard]] Result<Json> backupDelete(std::string_view folder, std::string_view fileName);

} // namespace tallyhour::shell
