#pragma once

#include "core/i18n/i18n.hpp"
#include "core/timesheet/entry_row.hpp"

#include <cstddef>
#include <span>
#include <string>

namespace tallyhour {

// The CSV text of the entries at `positions` (in that order) for a spreadsheet: a byte order mark,
// semicolons between fields, every field quoted, lines ended by a line feed. Numbers use the decimal
// separator of the language; text cells that a spreadsheet would run as a formula get a leading
// apostrophe.
std::string timesheetCsv(const RecordLookup& lookup, const I18n& i18n,
                         std::span<const std::size_t> positions);

// "tallyhour-timesheet-YYYY-MM-DD.csv" with the local date of `now`.
std::string timesheetCsvFileName(Time now);

} // namespace tallyhour
