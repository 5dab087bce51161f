/*
 * Turns each day-panel command into one call on a DayDesk and returns Json for the panel. Most
 * commands build a fresh desk for the date they carry. The undo, undo-last-created and
 * profile-save commands use today's local date instead. Each desk reads the plugin settings and
 * the store again, so every command sees the current state. Operations that yield an Outcome pass
 * through outcome(), which keeps errors as they are and turns a success into Json. Query commands
 * return views, and the panel-opened event clears the DayPanelMemory in the plugin cache that all
 * desks share.
 */
#include "plugins/day-reconstruct/commands.generated.hpp"
#include "plugins/day-reconstruct/day_view.hpp"

// The day panel's commands, declared in commands.json beside this file.
namespace tallyhour::day_reconstruct {
namespace {

// The date text is parsed before any desk exists, so an unreadable date is refused as
// "invalidDate" without reading settings or building a timeline.
[[nodiscard]] Result<DayDesk> deskFor(PluginCommandContext& context, std::string_view date)
{
  const auto day = parseLocalDate(date);
  if (!day)
    return fail("invalidDate", context.i18n.t("dayReconstruct.invalidDate"));
  return DayDesk(context, *day);
}

// A failed operation's error is moved out unchanged, so the caller gets the desk's own code and
// message; only a success goes through outcomeJson.
[[nodiscard]] Result<Json> outcome(Result<Outcome> result)
{
  if (!result)
    return std::unexpected(std::move(result).error());
  return outcomeJson(*result);
}

} // namespace

Result<Json> commands::handle(PluginCommandContext& context, const QueryDayReconstruct& command)
{
  auto desk = TRY(deskFor(context, command.date));
  return dayView(desk);
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryDayEditor& command)
{
  auto desk = TRY(deskFor(context, command.date));
  // Absent entry or draft ids reach the editor view as empty strings, not as missing values.
  return editorView(desk, {.kind = command.kind,
                           .start = command.start,
                           .end = command.end,
                           .entryId = command.entryId.value_or(""),
                           .draftId = command.draftId.value_or("")});
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryDayDurations& command)
{
  auto desk = TRY(deskFor(context, command.date));
  return durationsView(desk, command.start, command.end);
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryDayBatch& command)
{
  auto desk = TRY(deskFor(context, command.date));
  return batchView(desk);
}

// No date is involved, so no desk is built; absent stored settings are read as an empty Json, and
// a command without a profile passes null.
Result<Json> commands::handle(PluginCommandContext& context, const QueryDayProfile& command)
{
  const Json* stored = context.api.peekPluginSettings();
  const auto settings = readDaySettings(stored ? *stored : Json());
  return profileView(settings, command.profile ? &*command.profile : nullptr, context.i18n);
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryDayOverride& command)
{
  auto desk = TRY(deskFor(context, command.date));
  return overrideView(desk);
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDayPanelOpened&)
{
  // A panel opened anew starts without the drafts, undo steps and created entries of an earlier one.
  auto& memory = context.cache.get<DayPanelMemory>();
  memory.drafts.clear();
  memory.created.clear();
  memory.undo.clear();
  // The habit counts and the undo counter in the same memory are kept, so a token handed out by an
  // earlier panel never matches a later undo step.
  return Json(nullptr);
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDayFillGap& command)
{
  auto desk = TRY(deskFor(context, command.date));
  return outcome(desk.fillGap(command.start, command.end, command.projectId, command.activityId));
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDayGapAction& command)
{
  auto desk = TRY(deskFor(context, command.date));
  const auto& action = command.action;
  // The action text picks exactly one desk operation; any other text, including empty, is refused
  // as "unknownAction" with the generic save message.
  if (action == "markBreak")
    return outcome(desk.markBreak(command.start, command.end));
  if (action == "leaveEmpty")
    return outcome(desk.leaveEmpty(command.start, command.end));
  if (action == "restoreEmpty")
    return outcome(desk.restoreEmpty(command.start, command.end));
  if (action == "extendPrevious")
    return outcome(desk.extendPrevious(command.start, command.end));
  if (action == "moveFollowing")
    return outcome(desk.moveFollowing(command.start, command.end));
  return fail("unknownAction", context.i18n.t("dayReconstruct.couldNotSave"));
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDaySaveEntry& command)
{
  auto desk = TRY(deskFor(context, command.date));
  const EntryFields fields{.projectId = command.projectId,
                           .activityId = command.activityId,
                           .start = command.start,
                           .end = command.end,
                           .note = command.note};
  // An empty entry id means a new entry, and the moveFollowing flag is then ignored; it only
  // applies when an existing entry is updated.
  if (command.entryId.empty())
    return outcome(desk.createEntry(fields));
  return outcome(desk.updateEntry(command.entryId, fields, command.moveFollowing));
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDaySaveBreak& command)
{
  auto desk = TRY(deskFor(context, command.date));
  return outcome(desk.saveBreak(command.formerStart, command.formerEnd,
                                {.start = command.start, .end = command.end, .label = command.label}));
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDayRemoveBreak& command)
{
  auto desk = TRY(deskFor(context, command.date));
  return outcome(desk.removeBreak(command.start, command.end));
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDayMerge& command)
{
  auto desk = TRY(deskFor(context, command.date));
  std::vector<std::string> ids;
  // A payload that is not an array, and elements that are not strings, are dropped without error;
  // the desk then refuses any list that is not exactly one merge group in the same order.
  if (command.entryIds.is_array())
    for (const auto& id : command.entryIds)
      if (id.is_string())
        ids.push_back(id.get<std::string>());
  return outcome(desk.merge(ids));
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDayShowInCalendar& command)
{
  TRY(context.api.app().showEntriesInCalendar({command.entryId}));
  return Json(nullptr);
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDayUndo& command)
{
  // Undo steps are looked up by token alone, so today's desk serves an undo for a change made on
  // any date.
  auto desk = TRY(deskFor(context, dateText(localDateOf(context.clock.now()))));
  return outcome(desk.undo(command.token));
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDayUndoLastCreated&)
{
  auto desk = TRY(deskFor(context, dateText(localDateOf(context.clock.now()))));
  return outcome(desk.undoLastCreated());
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDayBatchGenerate& command)
{
  auto desk = TRY(deskFor(context, command.date));
  // The reply is only the localized message with the number of drafts; the drafts themselves stay
  // in the panel memory.
  const auto count = desk.generateDrafts();
  return Json(context.i18n.t("dayReconstruct.draftsGenerated", {{"count", std::to_string(count)}}));
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDayBatchDecide& command)
{
  auto desk = TRY(deskFor(context, command.date));
  // Any decision text other than "selected" or "skipped", including empty, sets the draft back to
  // unreviewed.
  const auto decision = command.decision == "selected"  ? Decision::selected
                        : command.decision == "skipped" ? Decision::skipped
                                                        : Decision::unreviewed;
  TRY(desk.decide(command.draftId, decision));
  return Json(nullptr);
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDayBatchSaveDraft& command)
{
  auto desk = TRY(deskFor(context, command.date));
  // Draft edits and batch creation reply with a plain message string rather than an outcome, so
  // they give no undo token.
  return Json(TRY(desk.saveDraft(command.draftId, {.projectId = command.projectId,
                                                   .activityId = command.activityId,
                                                   .start = command.start,
                                                   .end = command.end,
                                                   .note = command.note})));
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDayBatchCreate& command)
{
  auto desk = TRY(deskFor(context, command.date));
  return Json(TRY(desk.createSelected()));
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDaySaveProfile& command)
{
  // The profile is saved through today's desk no matter which date the panel shows.
  auto desk = TRY(deskFor(context, dateText(localDateOf(context.clock.now()))));
  return outcome(desk.saveProfile(command.profile));
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDaySaveOverride& command)
{
  auto desk = TRY(deskFor(context, command.date));
  return outcome(desk.saveOverride(command.dayOverride));
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDayUseProfile& command)
{
  auto desk = TRY(deskFor(context, command.date));
  return outcome(desk.useProfileAgain());
}

} // namespace tallyhour::day_reconstruct
