#pragma once

#include "core/base/error.hpp"
#include "core/json/json.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tallyhour::shell {

enum class Thread { ui, worker };

namespace commands {

using shell::Thread;
using tallyhour::Json;

// A decoding failure: the bridge's rejection, naming the command and the key.
template <class T> using DecodeResult = std::expected<T, Error>;

// What an argument must be beyond its C++ type: an `object` argument is held as Json but must be
// a JSON object, so no handler checks that again.
enum class Shape { any, object };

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

inline bool read(const Json& value, double& out)
{
  if (!value.is_number())
    return false;
  out = value.get<double>();
  return true;
}

inline bool read(const Json& value, std::int64_t& out)
{
  if (value.is_number_integer()) {
    out = value.get<std::int64_t>();
    return true;
  }
  if (!value.is_number_float())
    return false;
  const double number = value.get<double>();
  if (number != static_cast<double>(static_cast<std::int64_t>(number)))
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

template <class T>
std::optional<Error> readMember(const Json& value, std::string_view command, std::string_view key, T& out,
                                Shape shape)
{
  if (shape == Shape::object && !value.is_object())
    return argumentRejection(command, key, "must be an object");
  if (!read(value, out))
    return argumentRejection(command, key, "has the wrong type");
  return std::nullopt;
}

} // namespace detail

template <class T>
std::optional<Error> requiredMember(const Json& args, std::string_view command, std::string_view key, T& out,
                                    Shape shape = Shape::any)
{
  const auto found = args.find(key);
  if (found == args.end())
    return rejection(
        command, "Command " + std::string(command) + ": missing argument \"" + std::string(key) + "\"", key);
  return detail::readMember(*found, command, key, out, shape);
}

// An optional argument may be absent or null; anything else must have the declared type.
template <class T>
std::optional<Error> optionalMember(const Json& args, std::string_view command, std::string_view key,
                                    std::optional<T>& out, Shape shape = Shape::any)
{
  const auto found = args.find(key);
  if (found == args.end() || found->is_null())
    return std::nullopt;
  T value{};
  if (auto error = detail::readMember(*found, command, key, value, shape))
    return error;
  out = std::move(value);
  return std::nullopt;
}

} // namespace commands
} // namespace tallyhour::shell
