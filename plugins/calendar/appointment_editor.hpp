#pragma once

#include "core/base/error.hpp"
#include "plugins/calendar/appointment_book.hpp"
#include "plugins/calendar/recurrence_form.hpp"

#include <optional>
#include <string>

namespace tallyhour::calendar {

inline constexpr std::string_view errorInvalidDateTime = "invalidDateTime";
inline constexpr std::string_view errorEndBeforeStart = "endNotAfterStart";
inline constexpr std::string_view errorRepeatEndBeforeStart = "repeatEndBeforeStart";

// The editor's fields as the user left them: dates "YYYY-MM-DD", times "HH:MM"; for all-day
// appointments the first and the last day.
struct EditorForm {
  std::string title;
  std::string calendarId;
  std::string location;
  std::string notes;
  bool allDay = false;
  std::string startDate;
  std::string startTime;
  std::string endDate; // empty: the start date
  std::string endTime;
  RepeatForm repeat;
};

// How a change to one occurrence of a series applies; `ask` until the user chose.
enum class SeriesScope { ask, onlyThis, wholeSeries };

// What saving or deleting did: a notice to show, or the question to ask before anything changes.
struct EditorOutcome {
  std::string notice;
  bool askScope = false;
};

// The start and end the form describes, or the editor's message for what is wrong with it.
[[nodiscard]] Result<std::pair<Time, Time>> formSpan(const EditorForm& form, const I18n& i18n);

// Saves the form over the item (empty: a new appointment). A series asks whether the change is for
// this occurrence or the whole series, unless its repetition changed (always the whole series) or
// was set to none (the series ends, its exceptions go).
[[nodiscard]] Result<EditorOutcome> saveFromEditor(AppointmentBook& book, const I18n& i18n,
                                                   std::string_view itemId, const EditorForm& form,
                                                   SeriesScope scope);

// Deletes the item; an occurrence or master of a series asks first whether only this one goes.
[[nodiscard]] Result<EditorOutcome> deleteFromEditor(AppointmentBook& book, const I18n& i18n,
                                                     std::string_view itemId, SeriesScope scope);

} // namespace tallyhour::calendar
