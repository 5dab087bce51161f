#pragma once

#include "core/model/model.hpp"

#include <optional>
#include <string_view>

namespace tallyhour {

// A duration as users type it, in any case and with surrounding spaces: hours and minutes with a
// colon ("2:30"), with units ("1h 30m", "2h", "45m", "1,5h"), or a plain number (minutes, or hours
// when it has a decimal point or comma: "90", "1.5"). The result is whole minutes in ms; anything
// else, and anything that rounds to zero minutes, is nullopt.
std::optional<Time> parseDuration(std::string_view text);

} // namespace tallyhour
