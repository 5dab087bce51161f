#include "core/entries/duration.hpp"

#include "core/base/durations.hpp"
#include "core/base/text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace tallyhour {
namespace {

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

// Reads the typed text left to right without backtracking: a pasted text of any length costs one
// pass and no stack. Whitespace inside the text is what the C locale calls space.
class Reader {
public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool atEnd() const { return at_ == text_.size(); }
  std::size_t position() const { return at_; }
  void rewind(std::size_t position) { at_ = position; }

  bool take(char wanted)
  {
    if (atEnd() || text_[at_] != wanted)
      return false;
    ++at_;
    return true;
  }

  void skipSpaces()
  {
    while (!atEnd() && isSpace(text_[at_]))
      ++at_;
  }

  // One or more ASCII digits.
  std::string_view digits()
  {
    const std::size_t begin = at_;
    while (!atEnd() && isDigit(text_[at_]))
      ++at_;
    return text_.substr(begin, at_ - begin);
  }

  // A decimal separator followed by digits; nothing is consumed when no digit follows.
  std::string_view fraction()
  {
    const std::size_t begin = at_;
    if (take('.') || take(',')) {
      if (!digits().empty())
        return text_.substr(begin, at_ - begin);
    }
    at_ = begin;
    return {};
  }

  // Digits with an optional fraction ("1", "1,5"), or a fraction alone (".5").
  std::string_view number()
  {
    const std::size_t begin = at_;
    if (digits().empty())
      return fraction();
    fraction();
    return text_.substr(begin, at_ - begin);
  }

private:
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  static bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

  std::string_view text_;
  std::size_t at_ = 0;
};

// "2:30": minutes 0..59.
std::optional<double> colonMinutes(std::string_view text)
{
  Reader reader(text);
  const auto hours = reader.digits();
  reader.skipSpaces();
  if (hours.empty() || !reader.take(':'))
    return std::nullopt;
  reader.skipSpaces();
  const auto minutes = reader.digits();
  if (minutes.empty() || !reader.atEnd())
    return std::nullopt;
  const auto minuteValue = decimal(std::string(minutes));
  if (minuteValue && *minuteValue > 59)
    return std::nullopt;
  return sum(decimal(std::string(hours)), minuteValue);
}

// "90" are minutes, "1.5" and ",5" hours.
std::optional<double> plainMinutes(std::string_view text)
{
  Reader reader(text);
  const auto whole = reader.digits();
  if (reader.atEnd())
    return whole.empty() ? std::nullopt : decimal(std::string(whole));
  const auto fraction = reader.fraction();
  if (fraction.empty() || !reader.atEnd())
    return std::nullopt;
  return sum(decimal(std::string(text)), 0.0);
}

// A number followed by the unit letter, spaces allowed between; nothing is consumed otherwise.
std::optional<std::string_view> withUnit(Reader& reader, char unit)
{
  const std::size_t begin = reader.position();
  const auto number = reader.number();
  reader.skipSpaces();
  if (!number.empty() && reader.take(unit))
    return number;
  reader.rewind(begin);
  return std::nullopt;
}

// "1h 30m", "2h", "45m": at least one of the two parts.
std::optional<double> unitMinutes(std::string_view text)
{
  Reader reader(text);
  const auto hours = withUnit(reader, 'h');
  reader.skipSpaces();
  const auto minutes = withUnit(reader, 'm');
  if ((!hours && !minutes) || !reader.atEnd())
    return std::nullopt;
  return sum(hours ? decimal(std::string(*hours)) : 0.0, minutes ? decimal(std::string(*minutes)) : 0.0);
}

std::optional<double> minutesOf(std::string_view text)
{
  if (const auto minutes = colonMinutes(text))
    return minutes;
  if (const auto minutes = plainMinutes(text))
    return minutes;
  return unitMinutes(text);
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
