#pragma once

#include "core/json/json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour {

// Streams compact JSON text. Cheaper than building a tree first, which matters for whole-state
// saves of large workspaces. Texts that are not valid UTF-8 are written with U+FFFD for bad bytes;
// non-finite numbers are written as null, so the output is always valid JSON.
class JsonWriter {
public:
  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  JsonWriter& key(std::string_view name);

  void string(std::string_view text);
  void integer(std::int64_t number);
  void number(double number);
  void boolean(bool value);
  void null();
  void json(const Json& value);
  // Values rendered before by another writer, comma-separated, as the next items of the open array.
  void rawValues(std::string_view values);
  // One value rendered before as compact JSON text.
  void raw(std::string_view value);

  void optionalString(const std::optional<std::string>& text);
  void optionalInteger(const std::optional<std::int64_t>& number);
  void optionalNumber(const std::optional<double>& number);

  std::string take() { return std::move(out_); }
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

private:
  void separate();

  std::string out_;
  std::vector<bool> first_; // per open container: nothing written into it yet
  bool afterKey_ = false;
};

// Compact JSON text (as this writer makes it: no white space outside texts) indented with two spaces
// per level, in the layout of JSON.stringify(value, null, 2).
std::string indentJson(std::string_view compact);

} // namespace tallyhour
