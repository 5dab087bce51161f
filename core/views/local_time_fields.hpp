#pragma once

#include "core/model/model.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tallyhour {

// The date and time fields of the forms, in local time: `YYYY-MM-DD` and `HH:MM`.
std::string localDateText(Time epochMs);
std::string localTimeText(Time epochMs);

// The instant a date field and a time field name, with seconds zero; nullopt when either is not a
// real date or time (2026-02-30, 24:00, letters).
std::optional<Time> parseLocalDateTime(std::string_view date, std::string_view time);

} // namespace tallyhour
