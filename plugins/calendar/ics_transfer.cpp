/*
 * Imports and exports .ics files for the appointment book. Import first checks the byte size, then
 * reads the text with readIcs, turning its failure into a translated message. applyImport then
 * merges the events into the book, keyed by UID and recurrence id. exportFileName turns a calendar
 * name into a file name.
 */
#include "plugins/calendar/ics_transfer.hpp"

#include "core/base/text.hpp"

#include <algorithm>
#include <map>

namespace tallyhour::calendar {
namespace {

using MatchKey = std::pair<std::string, std::optional<Time>>;

// The fields an import may set. Store-owned fields are dropped so a save never overwrites them;
// uid is dropped when empty.
Json importedFields(const Appointment& event)
{
  Json fields = toJson(event);
  for (const char* own : {"id", "calendarId", "href", "createdAt", "updatedAt"})
    fields.erase(own);
  if (event.uid.empty())
    fields.erase("uid");
  return fields;
}

// The bytes of the UTF-8 character starting with `lead`.
std::size_t characterLength(unsigned char lead)
{
  // Bytes 0xC0–0xDF start two-byte, 0xE0–0xEF three-byte and 0xF0 and up four-byte characters;
  // every other byte counts as one.
  return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

} // namespace

[[nodiscard]] Result<void> checkImportSize(std::uintmax_t bytes, const I18n& i18n)
{
  if (bytes > maxImportBytes)
    return fail(std::string(errorFileTooLarge),
                i18n.t("appointments.fileTooLarge", {{"mb", std::to_string(maxImportBytes / 1'048'576)}}));
  return {};
}

[[nodiscard]] Result<IcsRead> readImport(std::string_view text, const I18n& i18n, Time now)
{
  TRY(checkImportSize(text.size(), i18n));
  auto read = readIcs(text, now);
  if (!read)
    return fail(std::string(errorInvalidIcs), i18n.t("appointments.invalidFile"));
  return std::move(*read);
}

ImportCounts applyImport(AppointmentBook& book, const IcsRead& read)
{
  ImportCounts counts{.skipped = read.skipped};
  std::map<MatchKey, Appointment> existing;
  // Stored appointments are matched by UID and recurrence id, so a series master and its
  // exceptions stay apart. When the book cannot be listed, nothing matches and each event is
  // created; on duplicate keys the first stored one wins.
  if (auto all = book.all())
    for (Appointment& appointment : *all)
      existing.emplace(MatchKey{appointment.uid, appointment.recurrenceId}, std::move(appointment));
  for (const IcsEvent& event : read.events) {
    const auto match = event.hasUid
                           ? existing.find(MatchKey{event.appointment.uid, event.appointment.recurrenceId})
                           : existing.end();
    Json fields = importedFields(event.appointment);
    if (match != existing.end()) {
      // Equal VEVENT text means nothing to change, so no save is made.
      if (match->second.raw == event.appointment.raw) {
        ++counts.unchanged;
        continue;
      }
      // An update keeps the appointment in the calendar it is stored in.
      fields["calendarId"] = match->second.calendarId;
      if (auto saved = book.save(match->second.id, fields)) {
        match->second = std::move(*saved);
        ++counts.updated;
      } else {
        ++counts.skipped;
      }
      continue;
    }
    fields["calendarId"] = localCalendarId;
    if (auto saved = book.save("", fields)) {
      // A created event joins the map, so a later event with the same key in the same file is
      // compared to it and not created twice.
      existing.emplace(MatchKey{saved->uid, saved->recurrenceId}, *saved);
      ++counts.created;
    } else {
      ++counts.skipped;
    }
  }
  return counts;
}

std::string exportFileName(std::string_view calendarName)
{
  std::string name;
  bool run = false;
  for (std::size_t offset = 0; offset < calendarName.size();) {
    const char c = calendarName[offset];
    // The length is clamped so a character cut off at the end cannot read past the text.
    const std::size_t length =
        std::min(characterLength(static_cast<unsigned char>(c)), calendarName.size() - offset);
    const bool kept = c == '.' || c == '_' || c == '-' || isLetterOrDigitAt(calendarName, offset);
    if (kept) {
      name += calendarName.substr(offset, length);
      run = false;
    } else if (!run) {
      name += '-';
      run = true;
    }
    offset += length;
  }
  // Outer dashes are cut, whether they came from the name or from replaced characters. "Team: A /
  // B" gives "Team-A-B.ics", and "--" gives "kalender.ics".
  const auto first = name.find_first_not_of('-');
  name =
      first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of('-') - first + 1);
  return (name.empty() ? std::string("kalender") : name) + ".ics";
}

} // namespace tallyhour::calendar
