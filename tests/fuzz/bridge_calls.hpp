// Calls as the page makes them, for the fuzz targets that drive bridge commands: a JSON object
// `{"command": name, "args": object}`, decoded by the bridge's own argument decoders.
#pragma once

#include "core/json/json.hpp"

#include <optional>
#include <string>
#include <utility>

namespace tallyhour::fuzzing {

// The command's name and arguments; nothing for a value that is no call at all.
inline std::optional<std::pair<std::string, Json>> callParts(const Json& call)
{
  if (!call.is_object() || !call.contains("command") || !call["command"].is_string())
    return std::nullopt;
  return std::pair{call["command"].get<std::string>(), call.value("args", Json())};
}

template <class Command, class Run> void dispatch(const Json& args, Run run)
{
  // What the bridge does before a command runs: absent arguments are an empty object, and
  // undecodable ones are a rejection that runs nothing.
  if (!args.is_null() && !args.is_object())
    return;
  const auto decoded = Command::decode(args.is_null() ? Json::object() : args);
  if (decoded)
    run(*decoded);
}

} // namespace tallyhour::fuzzing
