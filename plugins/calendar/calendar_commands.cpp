/*
 * Handles the plugin commands behind the appointment editor and the Settings › Calendar section.
 * Each handler reads calendars or appointments through the plugin API, hands the real work to the
 * editor, import or export helpers, and returns a JSON reply for the shell. The editor query fills
 * the form from an existing appointment, from one occurrence of a series, or from defaults for a
 * new one. Save and delete turn the shell's JSON form and scope text into EditorForm and
 * SeriesScope, pass them to saveFromEditor or deleteFromEditor, and show any notice they return.
 * The settings, import and export handlers use the first calendar record that readCalendars
 * returns.
 */
#include "plugins/calendar/appointment_editor.hpp"
#include "plugins/calendar/calendar_plugin.hpp"
#include "plugins/calendar/commands.generated.hpp"
#include "plugins/calendar/ics_transfer.hpp"

#include "core/base/text.hpp"
#include "core/calendar/local_date.hpp"
#include "core/plugins/json_fields.hpp"

#include <algorithm>
#include <cstdio>

// The appointment editor's and the Settings › Calendar section's commands, declared in
// commands.json beside this file.
namespace tallyhour::calendar {
namespace {

// One hour in milliseconds. A new appointment gets this length when no later end is given.
constexpr Time editorHour = 3'600'000;

// Formats the local hour and minute of an instant as "HH:MM". For example, 9:05 gives "09:05":
// five characters plus the terminator, which fits the eight-character buffer.
std::string clockText(Time instant)
{
  const LocalClock clock = localClockOf(instant);
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "%02d:%02d", clock.hour, clock.minute);
  return text.data();
}

// Any text other than "only" or "series", including an empty one, maps to ask. A change to a
// series member then returns the scope question instead of being applied.
SeriesScope scopeNamed(std::string_view scope)
{
  return scope == "only"     ? SeriesScope::onlyThis
         : scope == "series" ? SeriesScope::wholeSeries
                             : SeriesScope::ask;
}

EditorForm formOf(const Json& form)
{
  EditorForm read{.title = stringOf(form, "title"),
                  .calendarId = stringOf(form, "calendarId"),
                  .location = stringOf(form, "location"),
                  .notes = stringOf(form, "notes"),
                  .allDay = flagOf(form, "allDay", false),
                  .startDate = stringOf(form, "startDate"),
                  .startTime = stringOf(form, "startTime"),
                  .endDate = stringOf(form, "endDate"),
                  .endTime = stringOf(form, "endTime")};
  // A missing or unknown repeat name falls back to none.
  read.repeat.kind = repeatKindNamed(stringOf(form, "repeat")).value_or(RepeatKind::none);
  // Only integer weekdays from 0 to 6 are kept; any other entry is dropped without an error.
  for (const Json& day : listOf(form, "weekdays"))
    if (day.is_number_integer() && day.get<int>() >= 0 && day.get<int>() < 7)
      read.repeat.days.push_back(day.get<int>());
  // Sorting and then erasing the duplicates leaves an ordered list with no repeats; for example,
  // [3, 1, 3] becomes [1, 3].
  std::ranges::sort(read.repeat.days);
  read.repeat.days.erase(std::ranges::unique(read.repeat.days).begin(), read.repeat.days.end());
  read.repeat.until = parseLocalDate(stringOf(form, "until"));
  return read;
}

// The notice is shown as a success only when it is non-empty. The reply always carries both the
// notice and whether the scope question must be asked.
Json outcomeJson(const EditorOutcome& outcome, PluginApi& api)
{
  if (!outcome.notice.empty())
    api.showNotice(outcome.notice, "success", Json::object());
  return Json{{"notice", outcome.notice}, {"askScope", outcome.askScope}};
}

// Builds the choices for the repeat selector, each labelled from "appointments.repeat." plus the
// kind's name. Custom is listed only when `custom` is set; the editor query sets it when the shown
// rule reads back as custom.
Json repeatChoices(const I18n& i18n, bool custom)
{
  Json choices = Json::array();
  for (const RepeatKind kind : {RepeatKind::none, RepeatKind::daily, RepeatKind::weekdays, RepeatKind::weekly,
                                RepeatKind::monthly, RepeatKind::yearly, RepeatKind::custom}) {
    if (kind == RepeatKind::custom && !custom)
      continue;
    const std::string value(name(kind));
    choices.push_back(Json{{"value", value}, {"label", i18n.t("appointments.repeat." + value)}});
  }
  return choices;
}

} // namespace

// Builds every field the editor shows: the calendar choices, the span split into local dates and
// clock times, the repeat form read back from the rule, and hints that appear only when they
// apply.
Result<Json> commands::handle(PluginCommandContext& context, const QueryAppointmentEditor& command)
{
  const I18n& i18n = context.i18n;
  PluginBook plugin(context.api);
  const auto calendars = TRY(readCalendars(context.api));
  std::optional<Appointment> existing;
  // An empty item id counts as a new appointment, the same as a missing one. If looking up an id
  // fails, that error is returned.
  if (command.itemId && !command.itemId->empty())
    existing = TRY(plugin.book.find(*command.itemId));
  Appointment shown = existing.value_or(Appointment{});
  // For a new appointment, the start is the requested start or now. The requested end is used only
  // if it comes after the start; otherwise the end is start plus one hour. For example, a start of
  // 10:00 with an end of 09:00 gives an end of 11:00.
  if (!existing) {
    const Time now = context.clock.now();
    shown.start = command.start.value_or(now);
    shown.end = command.end && *command.end > shown.start ? *command.end : shown.start + editorHour;
    shown.calendarId = defaultCalendarId(TRY(context.api.getPluginSettings()), calendars);
  } else if (const auto occurrence = occurrenceStartOf(*command.itemId)) {
    const Time length = existing->end - existing->start;
    shown.start = *occurrence;
    shown.end =
        existing->allDay
            ? localMidnight(addDays(localDateOf(*occurrence), allDayLength(existing->start, existing->end)))
            : *occurrence + length;
  }
  const auto calendar = std::ranges::find(calendars, shown.calendarId, &CalendarRecord::id);
  // The form is read-only only when the calendar is found and is marked read-only; an unknown
  // calendar id stays editable.
  const bool readOnly = calendar != calendars.end() && calendar->readOnly;
  Json choices = Json::array();
  for (const CalendarRecord& entry : calendars) {
    // A local calendar with no name is labelled with the translated default. Read-only calendars
    // are marked in the label and disabled as a choice.
    std::string label =
        entry.name.empty() && entry.id == localCalendarId ? i18n.t("appointments.myCalendar") : entry.name;
    if (entry.readOnly)
      label += " (" + i18n.t("appointments.readOnlyMark") + ")";
    choices.push_back(Json{{"id", entry.id}, {"label", label}, {"disabled", entry.readOnly}});
  }
  // True only when the appointment found is a series master.
  const bool series = existing && existing->isMaster();
  const RepeatForm form = readRepeatForm(shown.rrule, &shown);
  // An all-day end is the exclusive midnight after the last day, so the form shows the day before.
  // For example, an end at midnight starting 6 March shows 5 March as the end date.
  const Time lastDay = shown.allDay ? localMidnight(addDays(localDateOf(shown.end), -1)) : shown.end;
  // The hint about more calendars appears only when no calendar has the source "caldav".
  const bool onlyLocal =
      std::ranges::none_of(calendars, [](const CalendarRecord& c) { return c.source == "caldav"; });
  return Json{{"itemId", command.itemId.value_or("")},
              {"isNew", !existing},
              {"title", shown.title},
              {"calendarId", shown.calendarId},
              {"calendars", std::move(choices)},
              {"calendarHint", onlyLocal ? Json(i18n.t("appointments.moreCalendarsHint")) : Json(nullptr)},
              {"allDay", shown.allDay},
              {"startDate", dateText(localDateOf(shown.start))},
              {"startTime", clockText(shown.start)},
              {"endDate", dateText(localDateOf(lastDay))},
              {"endTime", clockText(shown.end)},
              {"repeat", std::string(name(form.kind))},
              {"repeatChoices", repeatChoices(i18n, form.kind == RepeatKind::custom)},
              {"weekdays", form.days},
              {"until", form.until ? dateText(*form.until) : std::string()},
              {"location", shown.location},
              {"notes", shown.notes},
              {"series", series},
              {"seriesHint", series ? Json(i18n.t("appointments.seriesHint")) : Json(nullptr)},
              {"readOnly", readOnly},
              {"readOnlyHint", readOnly ? Json(i18n.t("appointments.readOnlyHint")) : Json(nullptr)}};
}

// Converts the command's JSON form and scope and saves. The outcome's notice and scope question go
// back to the shell.
Result<Json> commands::handle(PluginCommandContext& context, const CoreSaveAppointment& command)
{
  PluginBook plugin(context.api);
  const EditorOutcome outcome = TRY(saveFromEditor(plugin.book, context.i18n, command.itemId,
                                                   formOf(command.form), scopeNamed(command.scope)));
  return outcomeJson(outcome, context.api);
}

// Deletes with the scope named in the command; with no recognised scope, a series member gets the
// question back.
Result<Json> commands::handle(PluginCommandContext& context, const CoreDeleteAppointment& command)
{
  PluginBook plugin(context.api);
  const EditorOutcome outcome =
      TRY(deleteFromEditor(plugin.book, context.i18n, command.itemId, scopeNamed(command.scope)));
  return outcomeJson(outcome, context.api);
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryCalendarSettings&)
{
  // Reports the first calendar's name and colour, the palette to choose from, and how many local
  // appointments exist. Export is offered only when that count is above zero.
  const CalendarRecord local = TRY(readCalendars(context.api)).front();
  PluginBook plugin(context.api);
  const auto count = static_cast<std::int64_t>(TRY(plugin.local.list()).size());
  Json colors = Json::array();
  for (const std::string_view color : projectColors)
    colors.push_back(color);
  return Json{{"name", local.name},
              {"color", local.color},
              {"colors", std::move(colors)},
              {"count", count},
              {"canExport", count > 0}};
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreSaveCalendarSettings& command)
{
  // Writes the new name and colour over the stored record's JSON, then normalises it. If
  // normalising fails, the command fails with invalidCalendar and nothing is written.
  CalendarRecord local = TRY(readCalendars(context.api)).front();
  Json record = toJson(local);
  record["name"] = command.name;
  record["color"] = command.color;
  const auto normalised = normaliseCalendar(record);
  if (!normalised)
    return fail("invalidCalendar", context.i18n.t("appointments.invalid"));
  TRY(context.api.putPluginRecord("calendars", toJson(*normalised)));
  context.api.showNotice(context.i18n.t("appointments.calendarSaved"), "success", Json::object());
  return Json(nullptr);
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryCalendarImportSize& command)
{
  // A negative size is checked as zero, because converting a negative value to unsigned would wrap
  // to a huge number.
  TRY(checkImportSize(command.size < 0 ? 0 : static_cast<std::uintmax_t>(command.size), context.i18n));
  return Json(nullptr);
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreImportCalendar& command)
{
  // The content is parsed against the current time and applied to the book. The four counts then
  // fill both the notice and the reply.
  const IcsRead read = TRY(readImport(command.content, context.i18n, context.clock.now()));
  PluginBook plugin(context.api);
  const ImportCounts counts = applyImport(plugin.book, read);
  const std::string message =
      context.i18n.t("appointments.importResult", {{"created", std::to_string(counts.created)},
                                                   {"updated", std::to_string(counts.updated)},
                                                   {"unchanged", std::to_string(counts.unchanged)},
                                                   {"skipped", std::to_string(counts.skipped)}});
  context.api.showNotice(message, "success", Json::object());
  return Json{{"message", message},
              {"created", counts.created},
              {"updated", counts.updated},
              {"unchanged", counts.unchanged},
              {"skipped", counts.skipped}};
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreExportCalendar&)
{
  const CalendarRecord local = TRY(readCalendars(context.api)).front();
  PluginBook plugin(context.api);
  // Exports only the local calendar's appointments. With none, the command fails with
  // calendarEmpty and no file is written.
  const auto appointments = TRY(plugin.local.list());
  if (appointments.empty())
    return fail("calendarEmpty", context.i18n.t("appointments.nothingToExport"));
  // An unnamed calendar uses the translated default name, both inside the file and for its file
  // name.
  const std::string name = local.name.empty() ? context.i18n.t("appointments.myCalendar") : local.name;
  const std::string fileName = exportFileName(name);
  const std::string path =
      TRY(context.api.downloads().save(fileName, writeIcs(appointments, name, context.clock.now())));
  context.api.showNotice(
      context.i18n.t("appointments.exported", {{"count", std::to_string(appointments.size())}}), "success",
      Json::object());
  // The reply gives the file name, the path the downloads service saved to, and the number of
  // appointments written.
  return Json{{"fileName", fileName}, {"path", path}, {"count", appointments.size()}};
}

} // namespace tallyhour::calendar
