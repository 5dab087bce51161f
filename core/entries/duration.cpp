#include "core/entries/duration.hpp"

#include "core/base/text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <regex>
#include <string>

namespace tallyhour {
namespace {

constexpr double msPerMinute = 60'000;
// Far beyond any real duration, and small enough that whole minutes in ms stay exact.
constexpr double maxMinutes = 1e12;

// A number with an optional decimal comma or point ("90", "1,5", ".5"), independent of the C
// locale; nullopt for digits beyond the range of a double.
std::optional<double> decimal(std::string text)
{
  std::replace(text.begin(), text.end(), ',', '.');
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

std::optional<double> sum(std::optional<double> hours, std::optional<double> minutes)
{
  if (!hours || !minutes)
    return std::nullopt;
  return *hours * 60 + *minutes;
}

std::optional<double> minutesOf(const std::string& text)
{
  static const std::regex colon(R"((\d+)\s*:\s*(\d+))");
  static const std::regex units(R"((?:(\d+(?:[.,]\d+)?|[.,]\d+)\s*h)?\s*(?:(\d+(?:[.,]\d+)?|[.,]\d+)\s*m)?)");
  static const std::regex plain(R"((\d+)|(\d*[.,]\d+))");
  std::smatch match;
  if (std::regex_match(text, match, colon)) {
    const auto minutes = decimal(match[2].str());
    if (minutes && *minutes > 59)
      return std::nullopt;
    return sum(decimal(match[1].str()), minutes);
  }
  if (std::regex_match(text, match, plain))
    return match[1].matched ? decimal(match[1].str()) : sum(decimal(match[2].str()), 0.0);
  if (std::regex_match(text, match, units) && (match[1].matched || match[2].matched)) {
    return sum(match[1].matched ? decimal(match[1].str()) : 0.0,
               match[2].matched ? decimal(match[2].str()) : 0.0);
  }
  return std::nullopt;
}

} // namespace

std::optional<Time> parseDuration(std::string_view input)
{
  std::string text = trim(input);
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto minutes = minutesOf(text);
  if (!minutes || !(*minutes < maxMinutes))
    return std::nullopt;
  const double whole = std::round(*minutes);
  if (whole <= 0)
    return std::nullopt;
  return static_cast<Time>(whole * msPerMinute);
}

} // namespace tallyhour
