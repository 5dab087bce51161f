#pragma once

#include "core/base/error.hpp"
#include "plugins/calendar/appointment_book.hpp"
#include "plugins/calendar/ics.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tallyhour::calendar {

inline constexpr std::uintmax_t maxImportBytes = 52'428'800; // 50 MB
inline constexpr std::string_view errorFileTooLarge = "fileTooLarge";

struct ImportCounts {
  int created = 0;
  int updated = 0;
  int unchanged = 0;
  int skipped = 0;
};

// Whether a file of this size may be imported: one over 50 MB is refused before it is read.
[[nodiscard]] Result<void> checkImportSize(std::uintmax_t bytes, const I18n& i18n);
// Reads the text of an .ics file to import. The refusals carry the texts the settings section shows.
[[nodiscard]] Result<IcsRead> readImport(std::string_view text, const I18n& i18n, Time now);

// Applies read events: one that matches a stored appointment by UID and recurrence id is unchanged
// when its VEVENT text is the same, else updated in place; the rest are created in the local
// calendar. A save that fails counts as skipped.
ImportCounts applyImport(AppointmentBook& book, const IcsRead& read);

// The export's file name: the calendar name with every run of other characters than letters,
// digits, `.`, `_` and `-` made one `-`, outer `-` stripped, `kalender` when nothing is left.
std::string exportFileName(std::string_view calendarName);

} // namespace tallyhour::calendar
