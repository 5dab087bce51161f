/*
 * Implements the functions the week calendar calls for the appointments mode: items for a time
 * range, per-calendar visibility filters, moving and resizing, and the context menu. Items come
 * from every appointment in a visible calendar, expanded into occurrences by expandRange. A filter
 * change writes the visible flag back to the calendars records, and the next items call reads it
 * from there. Ids made for occurrences are recognised by occurrenceStartOf, so the change and menu
 * handlers treat series members differently from plain appointments.
 */
#include "plugins/calendar/calendar_mode.hpp"

#include "core/plugins/json_fields.hpp"
#include "plugins/calendar/appointment_book.hpp"
#include "plugins/calendar/expansion.hpp"

#include <algorithm>
#include <map>

namespace tallyhour::calendar {
namespace {

constexpr std::string_view calendarsData = "calendars";

// Returns 0 when the arguments are not an object or the field is missing or not a number.
Time timeArg(const Json& args, std::string_view field)
{
  const auto found = args.is_object() ? args.find(field) : args.end();
  return found != args.end() && found->is_number() ? found->get<Time>() : 0;
}

std::string calendarLabel(const CalendarRecord& calendar, const I18n& i18n)
{
  return calendar.name.empty() && calendar.id == localCalendarId ? i18n.t("appointments.myCalendar")
                                                                 : calendar.name;
}

} // namespace

[[nodiscard]] Result<Json> modeItems(const Json& args, PluginApi& api)
{
  const Time start = timeArg(args, "start");
  const Time end = timeArg(args, "end");
  const auto calendars = TRY(readCalendars(api));
  // Maps each visible calendar's id to its record. The pointers refer into `calendars`, which
  // lives until the function returns, so they stay valid while the items are built.
  std::map<std::string, const CalendarRecord*, std::less<>> shownCalendars;
  for (const CalendarRecord& calendar : calendars)
    if (calendar.visible)
      shownCalendars.emplace(calendar.id, &calendar);
  PluginBook mode(api);
  std::vector<Appointment> appointments = TRY(mode.book.all());
  // Appointments in hidden or unknown calendars are dropped before expansion, so no occurrences
  // are made for them.
  std::erase_if(appointments, [&](const Appointment& appointment) {
    return !shownCalendars.contains(appointment.calendarId);
  });
  Json items = Json::array();
  const std::string untitled = api.i18n().t("appointments.untitled");
  for (const Shown& shown : expandRange(appointments, start, end)) {
    const Appointment& source = *shown.source;
    // at() finds every entry here, because only appointments whose calendar is in the map were
    // kept.
    const CalendarRecord& calendar = *shownCalendars.at(source.calendarId);
    // An empty title shows the translated placeholder, and an empty location gives a null
    // subtitle. Only occurrences of a series get the repeat icon.
    items.push_back(Json{{"id", shown.id},
                         {"title", source.title.empty() ? untitled : source.title},
                         {"subtitle", source.location.empty() ? Json(nullptr) : Json(source.location)},
                         {"start", shown.start},
                         {"end", shown.end},
                         {"allDay", source.allDay},
                         {"readOnly", calendar.readOnly},
                         {"icon", shown.occurrence ? Json("repeat") : Json(nullptr)},
                         {"hue", paletteHue(calendar.color)},
                         {"state", nullptr}});
  }
  return items;
}

[[nodiscard]] Result<Json> modeFilters(const Json&, PluginApi& api)
{
  Json filters = Json::array();
  for (const CalendarRecord& calendar : TRY(readCalendars(api)))
    filters.push_back(Json{{"id", calendar.id},
                           {"label", calendarLabel(calendar, api.i18n())},
                           {"hue", paletteHue(calendar.color)},
                           {"visible", calendar.visible}});
  return filters;
}

[[nodiscard]] Result<Json> modeFilterChange(const Json& args, PluginApi& api)
{
  const std::string id = stringOf(args, "id");
  // Every record with the given id gets the visible flag (true when absent) and is written back.
  // An unknown id writes nothing and still succeeds.
  for (CalendarRecord calendar : TRY(readCalendars(api)))
    if (calendar.id == id) {
      calendar.visible = flagOf(args, "visible", true);
      TRY(api.putPluginRecord(calendarsData, toJson(calendar)));
    }
  return Json(nullptr);
}

[[nodiscard]] Result<Json> modeChange(const Json& args, PluginApi& api)
{
  const Json& item = objectOf(args, "item");
  const std::string itemId = stringOf(item, "id");
  const Time start = timeArg(args, "start");
  const Time end = timeArg(args, "end");
  PluginBook mode(api);
  const auto occurrence = occurrenceStartOf(itemId);
  // An id without an occurrence start is a plain appointment or a master, and its new start and
  // end are saved directly.
  if (!occurrence) {
    TRY(mode.book.save(itemId, Json{{"start", start}, {"end", end}}));
    return Json(nullptr);
  }
  // For an occurrence, the series scope shifts the whole series, using the occurrence's old start
  // and its new span. Any other scope saves only this occurrence, using the master id.
  if (stringOf(args, "scope") == "series")
    TRY(mode.book.shiftSeries(masterIdOf(itemId),
                              SeriesShift{.occurrenceStart = *occurrence, .newStart = start, .newEnd = end},
                              Json::object()));
  else
    TRY(mode.book.saveOnlyThis(masterIdOf(itemId), *occurrence, Json{{"start", start}, {"end", end}}));
  return Json(nullptr);
}

[[nodiscard]] Result<Json> modeContextMenu(const Json& args, PluginApi& api)
{
  const I18n& i18n = api.i18n();
  const std::string itemId = stringOf(args, "id");
  Json entries = Json::array({Json{{"id", "open"},
                                   {"label", i18n.t("appointments.edit")},
                                   {"icon", "pencil-simple"},
                                   {"danger", false},
                                   {"disabled", false}}});
  // A read-only item offers only the edit entry.
  if (flagOf(args, "readOnly", false))
    return entries;
  // Duplicate is offered only for ids that are not occurrences of a series.
  if (!occurrenceStartOf(itemId))
    entries.push_back(Json{{"id", "duplicate"},
                           {"label", i18n.t("appointments.duplicate")},
                           {"icon", "copy"},
                           {"danger", false},
                           {"disabled", false}});
  entries.push_back(Json{{"id", "delete"},
                         {"label", i18n.t("appointments.delete")},
                         {"icon", "trash"},
                         {"danger", true},
                         {"disabled", false}});
  return entries;
}

// Duplicates or removes by the item's id, each followed by a success notice. Any other action does
// nothing and still returns success.
[[nodiscard]] Result<Json> modeContextMenuSelect(const Json& args, PluginApi& api)
{
  const std::string itemId = stringOf(objectOf(args, "item"), "id");
  const std::string action = stringOf(args, "action");
  PluginBook mode(api);
  if (action == "duplicate") {
    TRY(mode.book.duplicate(itemId));
    api.showNotice(api.i18n().t("appointments.duplicated"), "success", Json::object());
  } else if (action == "delete") {
    TRY(mode.book.remove(itemId));
    api.showNotice(api.i18n().t("appointments.deleted"), "success", Json::object());
  }
  return Json(nullptr);
}

} // namespace tallyhour::calendar
