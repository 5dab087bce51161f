// The calendar's modes: the switch between time tracking and the modes of plugins, a mode's week or
// day, the items of other modes behind the entries, and what the page asks of a mode's items,
// filters, toolbar and sync.

#include "core/calendar/calendar_preferences.hpp"
#include "core/views/calendar_mode_view.hpp"
#include "shell/app/calendar_arguments.hpp"
#include "shell/app/handlers.hpp"

namespace tallyhour::shell {
namespace {

// Reads the calendar preferences stored under the calendar workspace suffix. When the app has no
// settings store, the defaults of a value-initialised CalendarPreferences stand in, so the mode
// and background queries still answer.
CalendarPreferences storedPreferences(AppContext& app)
{
  auto settings = app.settingsStore();
  return settings ? readCalendarPreferences(**settings, calendarWorkspaceSuffix) : CalendarPreferences{};
}

// Builds the item reference from the id, start and end members that the item commands share. It
// takes any command type with those three members.
ModeItemRef itemOf(const auto& command)
{
  return ModeItemRef{command.itemId, command.itemStart, command.itemEnd};
}

} // namespace

// Answers with the list of modes, marking the stored mode and background, so the page shows what
// was last chosen.
Reply handle(AppContext& app, const c::QueryCalendarModes&)
{
  const CalendarPreferences preferences = storedPreferences(app);
  return Reply::success(
      calendarModesView(app.plugins(), app.i18n(), preferences.mode, preferences.background));
}

Reply handle(AppContext& app, const c::QueryCalendarMode& command)
{
  // The view, date and filter are checked together. A bad one ends in its refusal before any
  // plugin is asked for a week.
  const auto request = calendarRequest(command.view, command.date, command.filter);
  if (!request)
    return refusal(request.error());
  // The identity converter hands the week view's JSON through unchanged, as the mode plugins built
  // it.
  return reply(
      calendarModeWeekView(app.plugins(), app.store(), app.i18n(), app.clock().now(), *request, command.mode),
      [](const Json& view) { return view; });
}

Reply handle(AppContext& app, const c::QueryCalendarBackground& command)
{
  // A bad date is refused before the plugins are asked. The span comes from the view argument and
  // the background choice from the stored preferences.
  const auto date = dateArgument(command.date);
  if (!date)
    return refusal(date.error());
  return Reply::success(calendarBackgroundView(app.plugins(), spanArgument(command.view), *date,
                                               storedPreferences(app).background));
}

Reply handle(AppContext& app, const c::QueryCalendarModeMenu& command)
{
  // Menu entries go out as the plugin's JSON, unchanged.
  return reply(modeItemMenu(app.plugins(), app.i18n(), command.mode, itemOf(command)),
               [](const Json& entries) { return entries; });
}

Reply handle(AppContext& app, const c::CoreCalendarModeCreate& command)
{
  return reply(createModeItem(app.plugins(), app.i18n(), command.mode, command.startTime, command.endTime));
}

Reply handle(AppContext& app, const c::CoreCalendarModeChange& command)
{
  return reply(changeModeItem(app.plugins(), app.i18n(), command.mode, itemOf(command), command.startTime,
                              command.endTime));
}

Reply handle(AppContext& app, const c::CoreCalendarModeOpen& command)
{
  return reply(openModeItem(app.plugins(), app.i18n(), command.mode, itemOf(command)));
}

Reply handle(AppContext& app, const c::CoreCalendarModeMenuSelect& command)
{
  return reply(
      selectModeMenuEntry(app.plugins(), app.i18n(), command.mode, itemOf(command), command.entryId));
}

Reply handle(AppContext& app, const c::CoreCalendarModeFilter& command)
{
  return reply(changeModeFilter(app.plugins(), app.i18n(), command.mode, command.filterId, command.visible));
}

Reply handle(AppContext& app, const c::CoreCalendarModeToolbar& command)
{
  // As with the background query, an unreadable date is refused before the mode's toolbar action
  // can run.
  const auto date = dateArgument(command.date);
  if (!date)
    return refusal(date.error());
  return reply(runModeToolbarAction(app.plugins(), app.i18n(), command.mode, spanArgument(command.view),
                                    *date, command.actionId));
}

Reply handle(AppContext& app, const c::CoreCalendarModeSync& command)
{
  // Each of these mode commands passes its Result through reply, so a plugin's refusal reaches the
  // page as the bridge's refusal.
  return reply(syncMode(app.plugins(), app.i18n(), command.mode));
}

} // namespace tallyhour::shell
