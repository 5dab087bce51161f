#pragma once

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

// A decoding failure: the bridge's rejection text, naming the command and the key.
template <class T> using DecodeResult = std::expected<T, std::string>;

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

inline std::string wrongType(std::string_view command, std::string_view key)
{
  return "Command " + std::string(command) + ": argument \"" + std::string(key) + "\" has the wrong type";
}

} // namespace detail

template <class T>
std::optional<std::string> requiredMember(const Json& args, std::string_view command, std::string_view key,
                                          T& out)
{
  const auto found = args.find(key);
  if (found == args.end()) {
    return "Command " + std::string(command) + ": missing argument \"" + std::string(key) + "\"";
  }
  if (!detail::read(*found, out))
    return detail::wrongType(command, key);
  return std::nullopt;
}

// An optional argument may be absent or null; anything else must have the declared type.
template <class T>
std::optional<std::string> optionalMember(const Json& args, std::string_view command, std::string_view key,
                                          std::optional<T>& out)
{
  const auto found = args.find(key);
  if (found == args.end() || found->is_null())
    return std::nullopt;
  T value{};
  if (!detail::read(*found, value))
    return detail::wrongType(command, key);
  out = std::move(value);
  return std::nullopt;
}

} // namespace commands
} // namespace tallyhour::shell
