#pragma once

#include "core/base/error.hpp"
#include "core/json/json.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tallyhour::shell {

enum class Thread { ui, worker };

namespace commands {

using shell::Thread;
using tallyhour::Json;

// A decoding failure: the bridge's rejection, naming the command and the key.
template <class T> using DecodeResult = std::expected<T, Error>;

// What an argument must be beyond its C++ type: an `object` argument is held as Json but must be
// a JSON object, so no handler checks that again; a `time` is a number of milliseconds, any
// fraction dropped, within the range of dates the page can name.
enum class Shape { any, object, time };

// The most characters (code points) a text argument may hold, and every text inside a JSON one:
// a page cannot make a handler on the UI thread chew on a text of any size.
enum class MaxLength : std::size_t { none = SIZE_MAX };

// ±100,000,000 days around 1970, the range of a JavaScript date.
constexpr double kMaxTimeMs = 8.64e15;

// The bridge's own refusal of a call it cannot run: code `bridge`, the command and, where one is
// to blame, the argument's key.
inline Error rejection(std::string_view command, std::string message, std::string_view key = {})
{
  Error error{"bridge", std::move(message), {{"command", std::string(command)}}};
  if (!key.empty())
    error.details["key"] = std::string(key);
  return error;
}

// An argument the command cannot use; `problem` completes "argument "key" …".
inline Error argumentRejection(std::string_view command, std::string_view key, std::string_view problem)
{
  return rejection(command,
                   "Command " + std::string(command) + ": argument \"" + std::string(key) + "\" " +
                       std::string(problem),
                   key);
}

namespace detail {

inline bool read(const Json& value, std::string& out)
{
  if (!value.is_string())
    return false;
  out = value.get<std::string>();
  return true;
}

// Only finite numbers: JSON text cannot spell the others, and no handler expects them.
inline bool read(const Json& value, double& out)
{
  if (!value.is_number() || !std::isfinite(value.get<double>()))
    return false;
  out = value.get<double>();
  return true;
}

// Whole numbers written with or without a fraction part ("5", "5.0"); one that a 64-bit integer
// cannot hold is undecodable rather than wrapped or cut.
inline bool read(const Json& value, std::int64_t& out)
{
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      return false;
    out = static_cast<std::int64_t>(value.get<std::uint64_t>());
    return true;
  }
  if (value.is_number_integer()) {
    out = value.get<std::int64_t>();
    return true;
  }
  if (!value.is_number_float())
    return false;
  // -2^63 is exact as a double and 2^63 is the first one out of range; NaN fails both tests.
  const double number = value.get<double>();
  if (!(number >= -0x1p63 && number < 0x1p63) || std::trunc(number) != number)
    return false;
  out = static_cast<std::int64_t>(number);
  return true;
}

inline bool readTime(const Json& value, std::int64_t& out)
{
  if (!value.is_number())
    return false;
  const double number = value.get<double>();
  if (!(std::fabs(number) <= kMaxTimeMs))
    return false;
  out = static_cast<std::int64_t>(number);
  return true;
}

inline bool read(const Json& value, bool& out)
{
  if (!value.is_boolean())
    return false;
  out = value.get<bool>();
  return true;
}

inline bool read(const Json& value, Json& out)
{
  out = value;
  return true;
}

// Stops counting as soon as the limit is passed, so a huge text costs no more than a short one.
inline bool longerThan(std::string_view text, std::size_t limit)
{
  if (text.size() <= limit)
    return false;
  std::size_t characters = 0;
  for (const char byte : text) {
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80 && ++characters > limit)
      return true;
  }
  return false;
}

// Walks the value with a list of its own rather than recursion: the nesting is the page's choice.
inline bool holdsTextLongerThan(const Json& value, std::size_t limit)
{
  std::vector<const Json*> pending{&value};
  while (!pending.empty()) {
    const Json& next = *pending.back();
    pending.pop_back();
    if (next.is_string() && longerThan(next.get_ref<const std::string&>(), limit))
      return true;
    if (next.is_object()) {
      for (const auto& [name, member] : next.items()) {
        if (longerThan(name, limit))
          return true;
        pending.push_back(&member);
      }
    } else if (next.is_array()) {
      for (const auto& element : next)
        pending.push_back(&element);
    }
  }
  return false;
}

template <class T>
std::optional<Error> readMember(const Json& value, std::string_view command, std::string_view key, T& out,
                                Shape shape, MaxLength maxLength)
{
  if (shape == Shape::object && !value.is_object())
    return argumentRejection(command, key, "must be an object");
  bool decoded = false;
  if constexpr (std::is_same_v<T, std::int64_t>)
    decoded = shape == Shape::time ? readTime(value, out) : read(value, out);
  else
    decoded = read(value, out);
  if (!decoded)
    return argumentRejection(command, key, shape == Shape::time ? "is not a time" : "has the wrong type");
  const auto limit = static_cast<std::size_t>(maxLength);
  if (maxLength != MaxLength::none && holdsTextLongerThan(value, limit))
    return argumentRejection(command, key,
                             "holds a text longer than " + std::to_string(limit) + " characters");
  return std::nullopt;
}

} // namespace detail

template <class T>
std::optional<Error> requiredMember(const Json& args, std::string_view command, std::string_view key, T& out,
                                    Shape shape = Shape::any, MaxLength maxLength = MaxLength::none)
{
  const auto found = args.find(key);
  if (found == args.end())
    return rejection(
        command, "Command " + std::string(command) + ": missing argument \"" + std::string(key) + "\"", key);
  return detail::readMember(*found, command, key, out, shape, maxLength);
}

// An optional argument may be absent or null; anything else must have the declared type.
template <class T>
std::optional<Error> optionalMember(const Json& args, std::string_view command, std::string_view key,
                                    std::optional<T>& out, Shape shape = Shape::any,
                                    MaxLength maxLength = MaxLength::none)
{
  const auto found = args.find(key);
  if (found == args.end() || found->is_null())
    return std::nullopt;
  T value{};
  if (auto error = detail::readMember(*found, command, key, value, shape, maxLength))
    return error;
  out = std::move(value);
  return std::nullopt;
}

} // namespace commands
} // namespace tallyhour::shell
