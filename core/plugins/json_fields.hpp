#pragma once

#include "core/json/json.hpp"

#include <string>
#include <string_view>

namespace tallyhour {

// The optional fields of what plugins declare and answer: a field that is missing or of another
// type reads as the empty value or the fallback.

inline const Json& listOf(const Json& object, std::string_view field)
{
  static const Json empty = Json::array();
  const auto found = object.find(field);
  return found != object.end() && found->is_array() ? *found : empty;
}

inline const Json& objectOf(const Json& object, std::string_view field)
{
  static const Json empty = Json::object();
  const auto found = object.find(field);
  return found != object.end() && found->is_object() ? *found : empty;
}

inline std::string stringOf(const Json& object, std::string_view field)
{
  const auto found = object.find(field);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

inline bool flagOf(const Json& object, std::string_view field, bool fallback)
{
  const auto found = object.find(field);
  return found != object.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

} // namespace tallyhour
