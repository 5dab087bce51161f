#pragma once

#include "core/json/json.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tallyhour {

// Reading members of change objects that arrive through operations.

// The member's text; a present member that is not a text counts as empty. nullopt when absent.
std::optional<std::string> textMember(const Json& object, std::string_view key);

// A text holding a decimal number (surrounding white space allowed; no hexadecimal, "inf" or "nan").
std::optional<double> decimalText(std::string_view text);

// A number given as a JSON number or as a text holding a decimal number (as typed into a form).
std::optional<double> numericValue(const Json& value);

// An activity's own hourly rate: null, empty or not a number means the project's rate applies.
std::optional<double> activityRate(const Json& value);

} // namespace tallyhour
