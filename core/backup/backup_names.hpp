#pragma once

#include "core/model/model.hpp"

#include <optional>
#include <string>
#include <string_view>

// File names of backups. Dates and times are local: `YYYY-MM-DD` and six digits `HHMMSS`.

namespace tallyhour {

enum class BackupKind { regular, safety };
enum class Sealing { plain, encrypted };

// How many names a save into the backup folder tries before it gives up with `exists`.
inline constexpr int kBackupFolderAttempts = 10;

// `tallyhour-backup-<date>.enc.json` or `.plain.json`.
std::string backupDownloadName(Time now, Sealing sealing);
// `tallyhour-safety-backup-<date>-<time>.enc.json` or `.plain.json`.
std::string safetyDownloadName(Time now, Sealing sealing);
// The prefix of the kind, then date, time, the workspace id reduced to letters, digits and
// underscores (at most 40) and, from the second attempt (1) on, the attempt number, joined with `-`
// (empty parts left out), then the suffix.
std::string backupFolderName(BackupKind kind, Time now, std::string_view workspaceId, int attempt,
                             Sealing sealing);

// `tallyhour-raw-<key>-<date>.json`: the unreadable text stored under `key`, downloaded from the
// start-up screen before it is set aside.
std::string rawDataDownloadName(std::string_view key, Time now);

// The workspace id a folder name carries (`ws_…` right before the suffix, with an optional attempt
// number between), for entries whose listing does not name one.
std::optional<std::string> workspaceIdFromBackupName(std::string_view name);

} // namespace tallyhour
