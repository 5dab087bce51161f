#pragma once

#include "core/json/json.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The tagging plugin's settings as it reads them: whatever is stored is brought into shape first.
namespace tallyhour::tagging {

inline constexpr int supportedSchemaVersion = 2;
inline constexpr int defaultHue = 210;
inline constexpr std::size_t maxNameLength = 60; // characters

struct Tag {
  std::string id;
  std::string name;
  int hue = defaultHue;
  bool archived = false;
  double order = 0;
  std::int64_t createdAt = 0;
  std::int64_t updatedAt = 0;
  Json extra = Json::object(); // the other stored fields, kept as they are

  bool operator==(const Tag&) const = default;
};

using Assignments = std::map<std::string, std::vector<std::string>, std::less<>>;

struct TagSettings {
  std::vector<Tag> tags; // as stored
  // Entry id → tag ids in assignment order; ids of unknown tags stay here but are not read.
  Assignments assignments;
  std::vector<std::string> filterTagIds;
  Json others = Json::object(); // the other top-level keys, kept as they are
  // Data of a newer schema is shown, never written.
  bool writable = true;
  Json foundVersion = supportedSchemaVersion;

  const Tag* find(std::string_view id) const;
  Tag* find(std::string_view id);
  bool operator==(const TagSettings&) const = default;
};

// A hue in whole degrees 0..359: a number or a numeric text taken modulo 360 and rounded; anything
// else (and numbers too large to read) is the default.
int normaliseHue(const Json& value);

// Any JSON to valid settings. Stored data of a newer schema is read the same way (so odd shapes
// cannot hurt its readers) but marked read-only.
TagSettings normaliseTagSettings(const Json& stored);

// The settings as they are stored; normalising this again gives the same settings.
Json toJson(const TagSettings& settings);
// The stored list of tags alone.
Json tagsToJson(const std::vector<Tag>& tags);
// A tag as the entry-tagging capability answers it: `id`, `name`, `hue`, `archived`, `order`.
Json tagSummary(const Tag& tag);

// The tags in tag order: by `order`, then `createdAt`, then id.
std::vector<const Tag*> inTagOrder(const TagSettings& settings, bool includeArchived = true);

// Whether two names are the same tag name: trimmed and lower-cased.
std::string nameKey(std::string_view name);
// The number of characters (code points) of a UTF-8 text.
std::size_t characterCount(std::string_view text);

} // namespace tallyhour::tagging
