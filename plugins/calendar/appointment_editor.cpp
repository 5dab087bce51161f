/*
 * Turns the appointment editor's form into AppointmentBook calls. formSpan checks the form's date
 * and clock texts and converts them into start and end instants. saveFromEditor builds the changes
 * object, decides the repetition rule, and chooses save, endSeries, shiftSeries or saveOnlyThis.
 * deleteFromEditor chooses remove or deleteOnlyThis. Where the scope decides and is still `ask`,
 * both answer askScope and change nothing, so the caller calls again with a chosen scope.
 */
#include "plugins/calendar/appointment_editor.hpp"

#include "core/base/text.hpp"
#include "core/calendar/local_date.hpp"

#include <charconv>

namespace tallyhour::calendar {
namespace {

std::optional<std::pair<int, int>> clockTime(std::string_view text)
{
  // Only "HH:MM" with two digits each and values 00–23 and 00–59 pass, so "9:30" and "24:00" fail.
  if (text.size() != 5 || text[2] != ':')
    return std::nullopt;
  int hour = -1;
  int minute = -1;
  const auto [h, hourError] = std::from_chars(text.data(), text.data() + 2, hour);
  const auto [m, minuteError] = std::from_chars(text.data() + 3, text.data() + 5, minute);
  if (hourError != std::errc() || minuteError != std::errc() || h != text.data() + 2 ||
      m != text.data() + 5 || hour < 0 || hour > 23 || minute < 0 || minute > 59)
    return std::nullopt;
  return std::pair{hour, minute};
}

std::unexpected<Error> editorError(std::string_view code, const I18n& i18n, std::string_view key)
{
  return fail(std::string(code), i18n.t(key));
}

// The occurrence an item id stands for: its own start, or the master's start when the master
// itself was opened.
Time occurrenceOf(std::string_view itemId, const Appointment& master)
{
  return occurrenceStartOf(itemId).value_or(master.start);
}

} // namespace

// An empty end date means the start date. All-day spans run from the first date's midnight to the
// midnight after the last date, so a single date spans one day. A repeat end on the start date is
// allowed; one before it is refused.
[[nodiscard]] Result<std::pair<Time, Time>> formSpan(const EditorForm& form, const I18n& i18n)
{
  const auto invalid = [&] {
    return editorError(errorInvalidDateTime, i18n, "appointments.invalidDateTime");
  };
  const auto first = parseLocalDate(form.startDate);
  const auto last = form.endDate.empty() ? first : parseLocalDate(form.endDate);
  if (!first || !last)
    return invalid();
  Time start = 0;
  Time end = 0;
  if (form.allDay) {
    start = localMidnight(*first);
    end = localMidnight(addDays(*last, 1));
  } else {
    const auto from = clockTime(form.startTime);
    const auto to = clockTime(form.endTime);
    if (!from || !to)
      return invalid();
    start = localInstant(*first, from->first, from->second);
    end = localInstant(*last, to->first, to->second);
  }
  if (end <= start)
    return editorError(errorEndBeforeStart, i18n, "appointments.endNotAfterStart");
  if (form.repeat.until && *form.repeat.until < *first)
    return editorError(errorRepeatEndBeforeStart, i18n, "appointments.repeatEndBeforeStart");
  return std::pair{start, end};
}

[[nodiscard]] Result<EditorOutcome> saveFromEditor(AppointmentBook& book, const I18n& i18n,
                                                   std::string_view itemId, const EditorForm& form,
                                                   SeriesScope scope)
{
  const auto [start, end] = TRY(formSpan(form, i18n));
  // Texts are trimmed. calendarId is sent only when the form names one, so an edit otherwise keeps
  // the stored calendar.
  Json changes{{"title", trim(form.title)},
               {"location", trim(form.location)},
               {"notes", trim(form.notes)},
               {"allDay", form.allDay},
               {"start", start},
               {"end", end}};
  if (!form.calendarId.empty())
    changes["calendarId"] = form.calendarId;
  std::optional<Appointment> existing;
  if (!itemId.empty())
    existing = TRY(book.find(itemId));
  // A value with the form's times and all-day flag that writeRepeatForm writes the rule against. A
  // new appointment starts from a default Appointment.
  Appointment shape = existing.value_or(Appointment{});
  shape.start = start;
  shape.end = end;
  shape.allDay = form.allDay;
  // The stored rule text is reused when the form's repeat is custom, or when it reads back to the
  // same kind, days and until. A master whose repetition was not edited then has an unchanged
  // rrule.
  const bool kept = existing && existing->isMaster() &&
                    (form.repeat.kind == RepeatKind::custom ||
                     (readRepeatForm(existing->rrule, &*existing).kind == form.repeat.kind &&
                      readRepeatForm(existing->rrule, &*existing).days == form.repeat.days &&
                      readRepeatForm(existing->rrule, &*existing).until == form.repeat.until));
  const std::string rule = kept ? existing->rrule : writeRepeatForm(form.repeat, shape);

  const EditorOutcome saved{.notice = i18n.t(existing ? "appointments.saved" : "appointments.created")};
  // New appointments, plain ones and exceptions take a single save with the rule the form gives.
  if (!existing || !existing->isMaster()) {
    changes["rrule"] = rule;
    TRY(book.save(itemId, changes));
    return saved;
  }
  const Appointment& master = *existing;
  if (rule.empty()) {
    TRY(book.endSeries(master.id, changes));
    return saved;
  }
  const SeriesShift shift{.occurrenceStart = occurrenceOf(itemId, master), .newStart = start, .newEnd = end};
  // A changed rule moves the whole series whatever the scope, marked ruleEdited.
  if (rule != master.rrule) {
    changes["rrule"] = rule;
    auto edited = shift;
    edited.ruleEdited = true;
    TRY(book.shiftSeries(master.id, edited, changes));
    return saved;
  }
  // An unchanged rule leaves the choice to the scope; `ask` saves nothing.
  switch (scope) {
  case SeriesScope::ask:
    return EditorOutcome{.askScope = true};
  case SeriesScope::onlyThis:
    TRY(book.saveOnlyThis(master.id, shift.occurrenceStart, changes));
    return saved;
  case SeriesScope::wholeSeries:
    TRY(book.shiftSeries(master.id, shift, changes));
    return saved;
  }
  // Reached only for a scope outside the listed values.
  return saved;
}

[[nodiscard]] Result<EditorOutcome> deleteFromEditor(AppointmentBook& book, const I18n& i18n,
                                                     std::string_view itemId, SeriesScope scope)
{
  const Appointment appointment = TRY(book.find(itemId));
  const EditorOutcome deleted{.notice = i18n.t("appointments.deleted")};
  // A non-master, including an occurrence opened on a plain appointment, is removed whole.
  // book.remove also removes a master's exceptions.
  if (!appointment.isMaster() || scope == SeriesScope::wholeSeries) {
    TRY(book.remove(appointment.id));
    return deleted;
  }
  if (scope == SeriesScope::ask)
    return EditorOutcome{.askScope = true};
  TRY(book.deleteOnlyThis(appointment.id, occurrenceOf(itemId, appointment)));
  return deleted;
}

} // namespace tallyhour::calendar
