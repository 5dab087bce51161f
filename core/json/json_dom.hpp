#pragma once

#include "core/json/json.hpp"

#include <simdjson.h>

#include <optional>
#include <string_view>

namespace tallyhour {

// One parser for all JSON text the core reads. It validates UTF-8 and limits nesting depth, so
// every tree built from it is bounded.
class DomDocument {
public:
  // Parses `text`; the returned element lives as long as this document.
  simdjson::simdjson_result<simdjson::dom::element> parse(std::string_view text);

private:
  simdjson::dom::parser parser_;
};

// Views of a parsed array or object; the element must be of that type. (Taking the value out of a
// temporary result and iterating it in place would iterate a destroyed temporary.)
inline simdjson::dom::array arrayOf(const simdjson::dom::element& element)
{
  simdjson::dom::array array = element.get_array().value_unsafe();
  return array;
}

inline simdjson::dom::object objectOf(const simdjson::dom::element& element)
{
  simdjson::dom::object object = element.get_object().value_unsafe();
  return object;
}

// The member `key` of an object; nothing when absent or when the value is not an object. Later
// duplicates win, as they do for JSON.parse and for records copied as they are (toJson).
std::optional<simdjson::dom::element> memberOf(const simdjson::dom::element& object, std::string_view key);

// A free-form copy of a parsed value; members keep their order, numbers their kind.
Json toJson(const simdjson::dom::element& element);

} // namespace tallyhour
