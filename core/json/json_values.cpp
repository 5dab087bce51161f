/*
 * Reads loosely typed JSON values as text or as finite doubles. A text holding a decimal number
 * counts the same as a JSON number. numericValue sends strings through decimalText, and
 * activityRate builds on numericValue.
 */
#include "core/json/json_values.hpp"

#include "core/base/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tallyhour {

std::optional<std::string> textMember(const Json& object, std::string_view key)
{
  if (!object.is_object())
    return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end())
    return std::nullopt;
  // Any other present type, null included, gives an empty string rather than nullopt, so callers
  // can still tell a present member from an absent one.
  return found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<double> numericValue(const Json& value)
{
  if (value.is_number()) {
    const double number = value.get<double>();
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
  }
  if (!value.is_string())
    return std::nullopt;
  return decimalText(value.get_ref<const std::string&>());
}

std::optional<double> decimalText(std::string_view input)
{
  const std::string text = trim(input);
  // The character filter refuses forms that strtod would otherwise accept, such as "inf", "nan" or
  // "0x1A", before any parsing.
  if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos)
    return std::nullopt;
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  // The whole text is refused if strtod left text unread, as in "1.5.2", or if the value
  // overflowed to infinity, as in "1e999".
  if (end != text.c_str() + text.size() || !std::isfinite(number))
    return std::nullopt;
  return number;
}

std::optional<double> activityRate(const Json& value)
{
  const auto number = numericValue(value);
  // Negative rates are raised to zero, so -5 gives 0.
  return number ? std::optional<double>(std::max(0.0, *number)) : std::nullopt;
}

} // namespace tallyhour
