#pragma once

#include "core/base/error.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace tallyhour {

// Free-form JSON values (invoice records, plugin settings and data): members keep their order, so
// what was read is written back exactly.
using Json = nlohmann::ordered_json;

// Parses JSON text into a free-form value. Invalid JSON, invalid UTF-8, nesting deeper than the
// parser allows and numbers outside the range of a double are refused with `invalidJson`.
[[nodiscard]] Result<Json> parseJson(std::string_view text);

// Compact JSON text; texts that are not valid UTF-8 are written with U+FFFD in place of bad bytes.
std::string dumpJson(const Json& value);

} // namespace tallyhour
