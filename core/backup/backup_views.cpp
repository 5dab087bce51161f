/*
 * Builds the JSON views of Settings › Backup and of the backup history, with every text looked up
 * through I18n. backupHistoryEntries turns each listing record into a row, labelled by its time
 * when one can be found and by its file name otherwise, then orders the rows. backupSizeText and
 * the reminder status functions supply parts of these views.
 */
#include "core/backup/backup_views.hpp"

#include "core/backup/backup_document.hpp"
#include "core/backup/backup_names.hpp"
#include "core/backup/backup_reminder.hpp"
#include "core/backup/restore.hpp"
#include "core/i18n/format.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tallyhour {
namespace {

std::string dateAndTime(Language language, Time at)
{
  // Date and time in the user's language, joined by a space.
  return formatDateMedium(language, at) + " " + formatTimeShort(language, at);
}

std::optional<std::string> textMember(const Json& record, const char* key)
{
  const auto found = record.find(key);
  // A missing member and a non-string member both give nothing, so callers treat a wrongly typed
  // member as absent.
  if (found == record.end() || !found->is_string())
    return std::nullopt;
  return found->get<std::string>();
}

// The entry's time: its `exportedAt` when that parses, else the file's modification time.
std::optional<Time> entryTime(const Json& record)
{
  // `exportedAt` wins when it parses as ISO UTC. An unparsable one falls back to `modifiedMs`.
  if (const auto exported = textMember(record, "exportedAt")) {
    if (const auto parsed = parseIsoUtc(*exported))
      return parsed;
  }
  const auto modified = record.find("modifiedMs");
  // Only an integer `modifiedMs` is used; anything else leaves the entry without a time.
  if (modified != record.end() && modified->is_number_integer())
    return modified->get<Time>();
  return std::nullopt;
}

Json workspaceLabel(const Json& record, const std::string& name, const WorkspaceEntry& active,
                    const I18n& i18n)
{
  // The listing's `workspaceId` comes first; failing that, the id is parsed from the file name.
  const auto id = textMember(record, "workspaceId").or_else([&] { return workspaceIdFromBackupName(name); });
  // Null for the active workspace's backups and when no id is known, so only other workspaces'
  // backups get a label.
  if (!id || *id == active.id)
    return nullptr;
  const auto listed = textMember(record, "workspaceName");
  // An empty listed name counts as none and falls back to the generic label.
  if (listed && !listed->empty())
    return i18n.t("backup.history.workspace", {{"name", *listed}});
  return i18n.t("backup.history.otherWorkspace");
}

} // namespace

std::string backupSizeText(std::uint64_t bytes, const I18n& i18n)
{
  constexpr std::uint64_t kMebibyte = 1'048'576;
  const Language language = i18n.language();
  // Rounds half up to whole kilobytes, with a minimum of 1. 1,536 bytes gives (1536+512)/1024 = 2
  // KB; 100 bytes gives 0, shown as 1 KB.
  if (bytes < kMebibyte) {
    const auto kilobytes = std::max<std::uint64_t>(1, (bytes + 512) / 1024);
    return i18n.t("backup.history.sizeKb", {{"size", std::to_string(kilobytes)}});
  }
  // Rounded to tenths before formatting. 1,572,864 bytes gives 1.5 MB. 1,100,000 bytes gives
  // 1.049…, times 10 is 10.49, which rounds to 10, so 1.0 MB.
  const double megabytes = std::round(static_cast<double>(bytes) / kMebibyte * 10) / 10;
  return i18n.t("backup.history.sizeMb", {{"size", formatNumber(language, megabytes, 1, 1)}});
}

Json backupSettingsView(const BackupSettingsInput& input, const I18n& i18n)
{
  const AppSettings& settings = input.settings;
  const Language language = i18n.language();
  // Without active encryption the "unavailable" text is shown whatever the setting holds.
  const char* description = !input.encryptionActive   ? "backup.settings.encryptionUnavailable"
                            : settings.encryptBackups ? "backup.settings.encryptOn"
                                                      : "backup.settings.encryptOff";
  // `folder` is null when no folder is set, while `folderText` then carries the "no folder" text.
  // `encryption.on` needs both active encryption and the setting.
  return Json{
      {"folder", input.folder ? Json(*input.folder) : Json(nullptr)},
      {"folderText", input.folder ? *input.folder : i18n.t("backup.settings.noFolder")},
      {"chooseLabel",
       i18n.t(input.folder ? "backup.settings.chooseAnother" : "backup.settings.chooseFolder")},
      {"canBackUpNow", input.holdsData},
      {"restoreLimitBytes", kMaxRestoreFileBytes},
      {"encryption",
       {{"switchShown", input.encryptionActive},
        {"on", input.encryptionActive && settings.encryptBackups},
        {"description", i18n.t(description)}}},
      {"reminder",
       {{"enabled", settings.backupReminderEnabled},
        {"days", settings.backupReminderDays},
        {"choices", std::vector<int>(std::begin(kBackupReminderChoices), std::end(kBackupReminderChoices))},
        {"status", i18n.t(backupReminderStatusKey(backupReminderStatus(settings, input.now)))},
        {"lastBackup", settings.lastBackupAt > 0 ? dateAndTime(language, settings.lastBackupAt)
                                                 : i18n.t("backup.settings.noBackupYet")}}},
      {"deleteAll",
       {{"title", i18n.t("backup.settings.deleteAll")},
        {"message", i18n.t("backup.settings.deleteAllMessage")},
        {"confirm", i18n.t("backup.settings.deleteAllConfirm")}}},
  };
}

Json backupHistoryEntries(const Json& listing, const WorkspaceEntry& active, const I18n& i18n)
{
  struct Row {
    std::optional<Time> time;
    Json entry;
  };
  std::vector<Row> rows;
  // A listing that is not an array yields an empty list. Records that are not objects, or lack a
  // string `name`, are skipped.
  if (listing.is_array()) {
    for (const Json& record : listing) {
      if (!record.is_object())
        continue;
      const auto name = textMember(record, "name");
      if (!name)
        continue;
      const auto time = entryTime(record);
      const auto size = record.find("size");
      // `readable`, `safety` and `encrypted` default to false when missing.
      const bool readable = record.value("readable", false);
      // The same label also fills the delete confirmation text.
      const std::string label = time ? dateAndTime(i18n.language(), *time) : *name;
      // The size is taken only when it is an unsigned integer. Otherwise it is 0, which
      // backupSizeText shows as 1 KB.
      rows.push_back(
          Row{time, Json{{"fileName", *name},
                         {"label", label},
                         {"safety", record.value("safety", false)},
                         {"workspace", workspaceLabel(record, *name, active, i18n)},
                         {"sealing", i18n.t(record.value("encrypted", false) ? "backup.history.encrypted"
                                                                             : "backup.history.unencrypted")},
                         {"size", backupSizeText(size != record.end() && size->is_number_unsigned()
                                                     ? size->get<std::uint64_t>()
                                                     : 0,
                                                 i18n)},
                         {"readable", readable},
                         {"deleteText", i18n.t("backup.history.deleteText", {{"time", label}})}}});
    }
  }
  // Newest first; entries without a time go last, in the listing's order.
  std::ranges::stable_sort(rows, [](const Row& a, const Row& b) {
    // Greater-than sorts descending. A missing time compares as the smallest Time, which places it
    // after every dated row.
    return a.time.value_or(std::numeric_limits<Time>::min()) >
           b.time.value_or(std::numeric_limits<Time>::min());
  });
  Json entries = Json::array();
  // The entries are moved out, since rows is not used afterwards.
  for (Row& row : rows)
    entries.push_back(std::move(row.entry));
  return entries;
}

} // namespace tallyhour
