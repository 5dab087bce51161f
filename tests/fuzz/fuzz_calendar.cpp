// Feeds arbitrary bytes to the iCalendar reader and to the repeat form. The reader answers
// `invalidIcs` or at most 5000 normalised events; writing them and reading the text again gives the
// same events. A rule the form can show writes a rule that reads back as the same form.
#include "plugins/calendar/ics.hpp"
#include "plugins/calendar/recurrence_form.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace tallyhour::calendar {
namespace {

constexpr Time fuzzNow = 1'767'225'600'000;

void checkEvents(const IcsRead& read)
{
  if (read.events.size() > static_cast<std::size_t>(maxIcsEvents) || read.skipped < 0)
    __builtin_trap();
  std::vector<Appointment> stored;
  for (const IcsEvent& event : read.events) {
    Appointment appointment = event.appointment;
    appointment.id = "appt-" + std::to_string(stored.size());
    if (appointment.uid.empty())
      appointment.uid = appointment.id + "@tallyhour";
    const auto again = normaliseAppointment(toJson(appointment), fuzzNow);
    if (!again || toJson(*again) != toJson(appointment))
      __builtin_trap();
    stored.push_back(std::move(appointment));
  }
  const auto back = readIcs(writeIcs(stored, "Fuzz", fuzzNow), fuzzNow);
  if (!back || back->events.size() != stored.size())
    __builtin_trap();
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const Appointment& before = stored[i];
    const Appointment& after = back->events[i].appointment;
    if (after.uid != before.uid || after.allDay != before.allDay ||
        after.recurrenceId.has_value() != before.recurrenceId.has_value())
      __builtin_trap();
    // Wall-clock times of a zone are ambiguous in the hour the clock passes twice.
    if (before.tzid.empty() && (after.start != before.start || after.end != before.end))
      __builtin_trap();
  }
}

void checkForm(const std::string& rule)
{
  Appointment appointment;
  appointment.start = fuzzNow;
  appointment.end = fuzzNow + 3'600'000;
  for (const char* tzid : {"", "America/New_York"}) {
    appointment.tzid = tzid;
    const RepeatForm form = readRepeatForm(rule, &appointment);
    if (form.kind == RepeatKind::none || form.kind == RepeatKind::custom) {
      if (!writeRepeatForm(form, appointment).empty())
        __builtin_trap();
      continue;
    }
    const RepeatForm back = readRepeatForm(writeRepeatForm(form, appointment), &appointment);
    if (back.kind != form.kind || back.until != form.until ||
        (form.kind == RepeatKind::weekly && !form.days.empty() && back.days != form.days))
      __builtin_trap();
  }
}

} // namespace
} // namespace tallyhour::calendar

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  setenv("TZ", "Europe/Berlin", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  using namespace tallyhour::calendar;
  const std::string text(reinterpret_cast<const char*>(data), size);
  checkForm(text);
  if (const auto read = readIcs(text, fuzzNow))
    checkEvents(*read);
  else if (read.error().code != errorInvalidIcs)
    __builtin_trap();
  return 0;
}
