/*
 * Parses JSON text with simdjson's DOM parser and copies the parsed tree into an order-keeping
 * nlohmann value. It also finds object members and writes values back as compact JSON text.
 */
#include "core/json/json.hpp"

#include "core/json/json_dom.hpp"

namespace tallyhour {

simdjson::simdjson_result<simdjson::dom::element> DomDocument::parse(std::string_view text)
{
  // The final true lets simdjson copy the text into a padded buffer, since a string_view carries
  // no padding.
  return parser_.parse(text.data(), text.size(), true);
}

std::optional<simdjson::dom::element> memberOf(const simdjson::dom::element& object, std::string_view key)
{
  if (object.type() != simdjson::dom::element_type::OBJECT)
    return std::nullopt;
  std::optional<simdjson::dom::element> found;
  // Every member is scanned, so the last duplicate of a key is the one returned.
  for (const auto member : objectOf(object)) {
    if (member.key == key)
      found = member.value;
  }
  return found;
}

Json toJson(const simdjson::dom::element& element)
{
  using simdjson::dom::element_type;
  switch (element.type()) {
  case element_type::ARRAY: {
    Json array = Json::array();
    for (const auto item : arrayOf(element))
      array.push_back(toJson(item));
    return array;
  }
  case element_type::OBJECT: {
    Json object = Json::object();
    for (const auto field : objectOf(element)) {
      // Later duplicates win, as they do for JSON.parse.
      object[std::string(field.key)] = toJson(field.value);
    }
    return object;
  }
  case element_type::INT64:
    return element.get_int64().value_unsafe();
  case element_type::UINT64:
    return element.get_uint64().value_unsafe();
  case element_type::DOUBLE:
    return element.get_double().value_unsafe();
  case element_type::STRING:
    return std::string(element.get_string().value_unsafe());
  case element_type::BOOL:
    return element.get_bool().value_unsafe();
  case element_type::NULL_VALUE:
    return nullptr;
  }
  // This is reached only for element types not listed in the switch.
  return nullptr;
}

[[nodiscard]] Result<Json> parseJson(std::string_view text)
{
  DomDocument document;
  const auto parsed = document.parse(text);
  if (parsed.error())
    return fail("invalidJson", simdjson::error_message(parsed.error()));
  return toJson(parsed.value_unsafe());
}

std::string dumpJson(const Json& value)
{
  // An indent of -1 writes compact text; ensure_ascii false keeps non-ASCII characters as UTF-8
  // rather than escaping them.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace tallyhour
