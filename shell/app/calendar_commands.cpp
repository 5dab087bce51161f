// The calendar dialog: its week, day and year views, the decisions of a drag, its remembered
// preferences and the context menu's changes.

#include "core/calendar/calendar_actions.hpp"
#include "core/calendar/calendar_preferences.hpp"
#include "core/model/serialise.hpp"
#include "core/tags/carry_tags.hpp"
#include "core/tags/tag_filter_source.hpp"
#include "core/views/calendar_sync_view.hpp"
#include "core/views/calendar_view.hpp"
#include "shell/app/calendar_arguments.hpp"
#include "shell/app/handlers.hpp"

namespace tallyhour::shell {
namespace {

// A non-array gives an empty list, and entries that are not strings are skipped: ["a",3,"b"] gives
// {"a","b"}.
std::vector<std::string> idList(const Json& value)
{
  std::vector<std::string> ids;
  if (value.is_array()) {
    for (const Json& id : value) {
      if (id.is_string())
        ids.push_back(id.get<std::string>());
    }
  }
  return ids;
}

} // namespace

Reply handle(AppContext& app, const c::QueryCalendarWeek& command)
{
  // A bad date is refused before anything else of the request is built.
  auto shown = calendarRequest(command.view, command.date, command.filter);
  if (!shown)
    return refusal(shown.error());
  CalendarRequest request = std::move(*shown);
  // No brush becomes "", and no targets become an empty list.
  request.brushProjectId = command.brushProjectId.value_or("");
  request.targets = idList(command.targets.value_or(Json::array()));
  request.tags = activeTagFilter(app.plugins());
  return Reply::success(calendarWeekView(app.store(), app.i18n(), app.clock().now(), request));
}

Reply handle(AppContext& app, const c::QueryCalendarYear& command)
{
  // Years 1 to 9999 inclusive; 0 or 10000 is refused before the narrowing cast to int.
  if (command.year < 1 || command.year > 9999)
    return refusal(Error{"invalidDate", "the year lies outside 1 to 9999", {}});
  return Reply::success(calendarYearView(app.store(), app.i18n(), app.clock().now(),
                                         static_cast<int>(command.year), command.filter,
                                         activeTagFilter(app.plugins())));
}

Reply handle(AppContext& app, const c::QueryCalendarDrag& command)
{
  const auto action = dragActionNamed(command.action);
  const auto kind = draggedKindNamed(command.kind);
  const auto anchor = dateArgument(command.anchorDate);
  const auto current = dateArgument(command.currentDate);
  // An unknown action or kind is reported before bad dates. When both dates are bad, the anchor's
  // error is the one reported.
  if (!action || !kind)
    return refusal(Error{"invalidDrag", "unknown drag action or kind", {}});
  if (!anchor || !current)
    return refusal(anchor ? current.error() : anchor.error());
  DragRequest request;
  request.action = *action;
  request.kind = *kind;
  request.itemStart = command.itemStart;
  request.itemEnd = command.itemEnd;
  // Each end of the drag is a day plus a minute within it.
  request.anchor = {*anchor, command.anchorMinute};
  request.current = {*current, command.currentMinute};
  request.distancePx = command.distancePx;
  return Reply::success(calendarDragView(app.store(), app.i18n(), request));
}

Reply handle(AppContext& app, const c::QueryCalendarDayDetails& command)
{
  const auto date = dateArgument(command.date);
  if (!date)
    return refusal(date.error());
  return Reply::success(
      calendarDayDetails(app.store(), app.i18n(), *date, command.filter, activeTagFilter(app.plugins())));
}

Reply handle(AppContext& app, const c::QueryCalendarChoices&)
{
  return Reply::success(calendarChoices(app.store(), app.i18n()));
}

Reply handle(AppContext& app, const c::QueryCalendarPreferences&)
{
  CalendarPreferences preferences;
  // Without a settings store the defaults of CalendarPreferences are shown.
  if (auto settings = app.settingsStore())
    preferences = readCalendarPreferences(**settings, calendarWorkspaceSuffix);
  return Reply::success(
      Json{{"view", preferences.view},
           {"filter", preferences.filter},
           {"brushProjectId",
            preferences.brushProjectId.empty() ? Json(nullptr) : Json(preferences.brushProjectId)}});
}

Reply handle(AppContext& app, const c::QueryCalendarFitCandidates& command)
{
  const TimeEntry* entry = app.store().findEntry(command.entryId);
  // The entry must exist before candidates are searched.
  if (!entry)
    return refusal(Error{"entryNotFound", app.i18n().t("errors.entryNotFound"), {}});
  // The filter is read against the same lookup that the candidate search uses.
  const RecordLookup lookup(app.store().state());
  return Reply::success(Json{
      {"entryIds", fitCandidates(app.store(), lookup, *entry, readCalendarFilter(lookup, command.filter))}});
}

// Remembering is a convenience: a settings store that refuses leaves the calendar working as it is.
Reply handle(AppContext& app, const c::CoreSaveCalendarPreferences& command)
{
  if (auto settings = app.settingsStore())
    (void)saveCalendarPreferences(
        **settings, calendarWorkspaceSuffix,
        {command.view, command.filter, command.brushProjectId, command.mode, command.background});
  return Reply::success();
}

Reply handle(AppContext& app, const c::CoreCalendarDraw& command)
{
  // The end must lie after the start; equal times are refused too.
  if (command.endTime <= command.startTime)
    return refusal(Error{"invalidDuration", app.i18n().t("errors.invalidDuration"), {}});
  // "blocked" draws a blocked area whose duration is end minus start; for example 9:00 to 10:30
  // gives 5400000 ms. Every other kind draws a time entry.
  if (command.kind == "blocked") {
    return reply(app.store().addBlockedArea(Json{{"startTime", command.startTime},
                                                 {"durationMs", command.endTime - command.startTime}}),
                 [&](const BlockedArea&) {
                   return Json{{"notice", app.i18n().t("blockedAreas.created")}};
                 });
  }
  const RecordLookup lookup(app.store().state());
  return reply(addDrawnEntry(app.store(), app.i18n(), command.brushProjectId,
                             readCalendarFilter(lookup, command.filter), command.startTime, command.endTime),
               [&](const TimeEntry&) {
                 return Json{{"notice", app.i18n().t("entries.saved")}};
               });
}

Reply handle(AppContext& app, const c::CoreCalendarChangeProject& command)
{
  return reply(moveEntryToProject(app.store(), app.i18n(), command.entryId, command.projectId), asJson);
}

Reply handle(AppContext& app, const c::CoreCalendarDuplicate& command)
{
  // "previous" and "next" shift the copy; any other value duplicates onto the same day.
  const DuplicateDay day = command.day == "previous" ? DuplicateDay::previous
                           : command.day == "next"   ? DuplicateDay::next
                                                     : DuplicateDay::same;
  return reply(duplicateEntry(app.store(), app.i18n(), command.entryId, day), [&](const TimeEntry& copy) {
    // Tags are carried over only after the copy was stored, from the original entry to the copy's
    // id.
    carryEntryTags(app.plugins(), command.entryId, std::array{copy.id});
    return asJson(copy);
  });
}

Reply handle(AppContext& app, const c::QueryCalendarSync& command)
{
  const auto date = dateArgument(command.date);
  if (!date)
    return refusal(date.error());
  // The sync view is built from the plugins for the shown span and day.
  return Reply::success(calendarSyncView(app.plugins(), spanArgument(command.view), *date));
}

// Answers once the sync's plugin did, which may wait for its requests.
void handle(AppContext& app, const c::CoreCalendarSyncPush& command, Respond respond)
{
  const auto request = calendarRequest(command.view, command.date, command.filter);
  // A bad request is answered at once. Otherwise `respond` is moved into the callback and is
  // called once the plugin reports.
  if (!request) {
    respond(refusal(request.error()));
    return;
  }
  pushCalendarEntries(
      app.plugins(), app.store(), app.i18n(), app.clock().now(), *request,
      [respond = std::move(respond)](const Result<std::string>& notice) {
        // The plugin's result is wrapped as a notice, or passed on as a refusal.
        respond(reply(notice, [](const std::string& text) { return Json{{"notice", text}}; }));
      });
}

} // namespace tallyhour::shell
