/*
 * Each handler takes the ImportSession kept in the plugin's cache and passes the command's fields
 * to the session functions, so every call from the panel works on the same session. State changes
 * answer null, the import answers its three counts and the query answers the view model. A failure
 * raised through TRY becomes the handler's result.
 */
#include "plugins/calendar-import/calendar_import_plugin.hpp"
#include "plugins/calendar-import/commands.generated.hpp"
#include "plugins/calendar-import/import_session.hpp"

#include <filesystem>

// The import panel's commands, declared in commands.json beside this file.
namespace tallyhour::calendar_import {

Result<Json> commands::handle(PluginCommandContext& context, const QueryCalendarImport& command)
{
  // A negative page becomes the first page; a page past the last is clamped to the last when the
  // view is built.
  const auto page = command.page < 0 ? std::size_t{0} : static_cast<std::size_t>(command.page);
  return importView(context.cache.get<ImportSession>(), context.store, context.i18n, page);
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreReadCalendarImportFile& command)
{
  // Only the last path component is kept, for display and for the week check on the name, while
  // the full path is still what gets read.
  std::string fileName = std::filesystem::path(command.path).filename().string();
  TRY(startRead(context.api, context.cache.get<ImportSession>(), command.path, std::move(fileName)));
  return Json(nullptr);
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreSetCalendarImportTarget& command)
{
  TRY(chooseTarget(context.cache.get<ImportSession>(), context.store, command.projectId, command.activityId));
  return Json(nullptr);
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreSelectCalendarImportEvents& command)
{
  std::optional<std::size_t> record;
  if (command.record) {
    // Refused here because casting a negative number to size_t would wrap it to a huge record
    // number.
    if (*command.record < 1)
      return fail("eventNotFound", "No event of the preview has this record number");
    record = static_cast<std::size_t>(*command.record);
  }
  TRY(setSelected(context.cache.get<ImportSession>(), record, command.selected));
  return Json(nullptr);
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreImportCalendarEvents&)
{
  const ImportOutcome outcome =
      TRY(importSelected(context.cache.get<ImportSession>(), context.api, context.store));
  return Json{{"imported", static_cast<std::int64_t>(outcome.imported)},
              {"skipped", static_cast<std::int64_t>(outcome.skipped)},
              {"failed", static_cast<std::int64_t>(outcome.failed)}};
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreResetCalendarImport&)
{
  resetSession(context.cache.get<ImportSession>());
  return Json(nullptr);
}

} // namespace tallyhour::calendar_import
