/*
 * Builds the file names of backups and raw-data downloads from a time and a sealing, and reads a
 * workspace id back out of a backup folder name. Download names carry the local date, and safety
 * downloads also carry the time. Folder names add the time, the reduced workspace id and an
 * attempt number. workspaceIdFromBackupName parses exactly that tail: the suffix, an optional
 * `-<digits>`, and before it a `ws_` word that follows a hyphen.
 */
#include "core/backup/backup_names.hpp"

#include "core/calendar/local_date.hpp"

#include <cstdio>

namespace tallyhour {
namespace {

constexpr std::string_view regularPrefix = "tallyhour-backup-";
constexpr std::string_view safetyPrefix = "tallyhour-safety-backup-";

std::string_view suffix(Sealing sealing)
{
  // Any value other than encrypted gets the plain suffix.
  return sealing == Sealing::encrypted ? ".enc.json" : ".plain.json";
}

std::string timeText(const LocalClock& clock)
{
  char buffer[48];
  // Each field is zero-padded to two digits, so 9:05:07 gives "090507". The 48-byte buffer leaves
  // room even for values wider than two digits.
  std::snprintf(buffer, sizeof buffer, "%02d%02d%02d", clock.hour, clock.minute, clock.second);
  return buffer;
}

bool isWordCharacter(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isDigit(char c)
{
  return c >= '0' && c <= '9';
}

} // namespace

std::string backupDownloadName(Time now, Sealing sealing)
{
  return std::string(regularPrefix) + dateText(localDateOf(now)) + std::string(suffix(sealing));
}

std::string rawDataDownloadName(std::string_view key, Time now)
{
  return "tallyhour-raw-" + std::string(key) + "-" + dateText(localDateOf(now)) + ".json";
}

std::string safetyDownloadName(Time now, Sealing sealing)
{
  const auto [date, clock] = localDateAndClockOf(now);
  return std::string(safetyPrefix) + dateText(date) + "-" + timeText(clock) + std::string(suffix(sealing));
}

std::string backupFolderName(BackupKind kind, Time now, std::string_view workspaceId, int attempt,
                             Sealing sealing)
{
  const auto [date, clock] = localDateAndClockOf(now);
  std::string reduced;
  // Hyphens and every other non-word character are dropped, so the id part is one word that the
  // parser can walk back over; "ws_a-b" becomes "ws_ab". Once 40 characters are kept, the rest are
  // skipped.
  for (const char c : workspaceId) {
    if (isWordCharacter(c) && reduced.size() < 40)
      reduced.push_back(c);
  }
  std::string name(kind == BackupKind::safety ? safetyPrefix : regularPrefix);
  name += dateText(date) + "-" + timeText(clock);
  if (!reduced.empty())
    name += "-" + reduced;
  // Attempt 0 adds nothing, and attempt 3 adds "-3".
  if (attempt > 0)
    name += "-" + std::to_string(attempt);
  return name + std::string(suffix(sealing));
}

std::optional<std::string> workspaceIdFromBackupName(std::string_view name)
{
  std::string_view rest;
  for (const std::string_view ending : {".enc.json", ".plain.json"}) {
    if (name.ends_with(ending)) {
      rest = name.substr(0, name.size() - ending.size());
      break;
    }
  }
  // A name with neither suffix, or one that is only a suffix, leaves rest empty and gives nothing.
  if (rest.empty())
    return std::nullopt;
  // An attempt number may stand between the id and the suffix.
  const std::size_t end = rest.size();
  std::size_t digits = end;
  // Walks back over the trailing digits. For "…-090507-ws_ab-2", digits ends up on the "2".
  while (digits > 0 && isDigit(rest[digits - 1]))
    --digits;
  const auto idEndingAt = [&](std::size_t idEnd) -> std::optional<std::string> {
    std::size_t start = idEnd;
    // Walks back over word characters to the start of the candidate id. The id must be at least
    // four characters, so "ws_" alone is refused.
    while (start > 0 && isWordCharacter(rest[start - 1]))
      --start;
    // `ws_` and at least one more character, right after a hyphen.
    if (start == 0 || rest[start - 1] != '-' || idEnd - start < 4 || rest.substr(start, 3) != "ws_")
      return std::nullopt;
    return std::string(rest.substr(start, idEnd - start));
  };
  // First tries the trailing digits as an attempt number: "…-ws_ab-2" gives "ws_ab". If no id
  // stands before that hyphen, the whole tail is tried instead.
  if (digits < end && digits > 0 && rest[digits - 1] == '-') {
    if (auto id = idEndingAt(digits - 1))
      return id;
  }
  // Reading from the very end also covers ids that end in digits with no attempt number: in
  // "…-ws_7" the digit follows '_', not '-', so the check above is skipped.
  return idEndingAt(end);
}

} // namespace tallyhour
