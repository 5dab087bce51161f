/*
 * Turns whatever JSON is stored for the tagging plugin into well-formed TagSettings and back.
 * normaliseTagSettings reads through lenient helpers that replace bad values with defaults or drop
 * them. Unknown tag fields and top-level keys are kept in extra and others, so toJson writes them
 * back untouched. The writable flag set while reading decides which schema version toJson writes.
 */
#include "plugins/tagging/tag_settings.hpp"

#include "core/base/text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <tuple>

namespace tallyhour::tagging {
namespace {

// A finite number from a JSON number or a non-blank numeric text; nothing otherwise.
std::optional<double> numberOf(const Json& value)
{
  if (value.is_number()) {
    const double number = value.get<double>();
    return std::isfinite(number) ? std::optional(number) : std::nullopt;
  }
  if (!value.is_string())
    return std::nullopt;
  // Trimmed, and one leading plus is removed because from_chars rejects it: " +12.5 " reads as
  // 12.5, while "+" alone is left empty and refused.
  std::string text = trim(value.get_ref<const std::string&>());
  if (text.starts_with('+'))
    text.erase(0, 1);
  if (text.empty())
    return std::nullopt;
  double number = 0;
  // The whole text must be consumed: "12px" stops at the p and is refused, and "inf" parses but
  // fails the finiteness test.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(number))
    return std::nullopt;
  return number;
}

std::int64_t millisecondsOf(const Json& value)
{
  const auto number = numberOf(value);
  // The bound keeps the cast well inside the int64 range. Unreadable or larger values give 0, and
  // fractions are cut toward zero: 1.9 gives 1 and -1.9 gives -1.
  constexpr double limit = 9.0e15; // beyond any date a clock gives
  if (!number || std::abs(*number) > limit)
    return 0;
  return static_cast<std::int64_t>(std::trunc(*number));
}

// Whole numbers are written as integers, so a stored order reads back as it was written.
Json numberJson(double number)
{
  constexpr double exactLimit = 9.0e15;
  // 9e15 is below 2^53, so any whole double under it converts exactly: 3.0 is written as 3, while
  // 2.5 stays a double.
  if (std::trunc(number) == number && std::abs(number) < exactLimit)
    return static_cast<std::int64_t>(number);
  return number;
}

std::optional<std::string> idOf(const Json& value)
{
  if (!value.is_string())
    return std::nullopt;
  std::string id = trim(value.get_ref<const std::string&>());
  return id.empty() ? std::nullopt : std::optional(std::move(id));
}

// A tag without a usable id is dropped, and every other field falls back to a default. A
// non-string name becomes empty, and archived is true only for a boolean true. Order must be a
// JSON number, so numeric text gives 0, while hue and the timestamps also accept numeric text.
std::optional<Tag> readTag(const Json& stored)
{
  if (!stored.is_object())
    return std::nullopt;
  const auto found = stored.find("id");
  const auto id = found == stored.end() ? std::nullopt : idOf(*found);
  if (!id)
    return std::nullopt;
  Tag tag;
  tag.id = *id;
  const Json name = stored.value("name", Json());
  tag.name = name.is_string() ? name.get<std::string>() : std::string();
  tag.hue = normaliseHue(stored.value("hue", Json()));
  const Json archived = stored.value("archived", Json());
  tag.archived = archived.is_boolean() && archived.get<bool>();
  const Json order = stored.value("order", Json());
  tag.order = order.is_number() && std::isfinite(order.get<double>()) ? order.get<double>() : 0;
  tag.createdAt = millisecondsOf(stored.value("createdAt", Json()));
  tag.updatedAt = millisecondsOf(stored.value("updatedAt", Json()));
  // The whole object is copied and the known keys are erased, so extra holds just the unknown
  // fields for tagsToJson to restore.
  tag.extra = stored;
  for (const char* known : {"id", "name", "hue", "archived", "order", "createdAt", "updatedAt"})
    tag.extra.erase(known);
  return tag;
}

// The distinct ids of a list (or of a single id) in first-seen order.
std::vector<std::string> distinctIds(const Json& value)
{
  // Non-string and blank items are skipped, and ids are compared after trimming: [" a", "a", "b",
  // 3] gives ["a", "b"].
  std::vector<std::string> ids;
  std::set<std::string, std::less<>> seen;
  const auto take = [&](const Json& item) {
    if (auto id = idOf(item); id && seen.insert(*id).second)
      ids.push_back(std::move(*id));
  };
  if (value.is_array())
    std::ranges::for_each(value, take);
  else
    take(value);
  return ids;
}

} // namespace

const Tag* TagSettings::find(std::string_view id) const
{
  const auto found = std::ranges::find(tags, id, &Tag::id);
  return found == tags.end() ? nullptr : &*found;
}

Tag* TagSettings::find(std::string_view id)
{
  const auto found = std::ranges::find(tags, id, &Tag::id);
  return found == tags.end() ? nullptr : &*found;
}

int normaliseHue(const Json& value)
{
  const auto number = numberOf(value);
  if (!number)
    return defaultHue;
  constexpr double circle = 360;
  // fmod first, so no number is too large to round; 359.6 rounds to 360 and so to 0.
  const auto rounded = static_cast<int>(std::lround(std::fmod(*number, circle)));
  // % keeps the sign of its left operand, so adding 360 and taking % again maps negatives into
  // range: -30 stays -30 after fmod and ends as 330, and 360 becomes 0.
  return ((rounded % 360) + 360) % 360;
}

TagSettings normaliseTagSettings(const Json& stored)
{
  TagSettings settings;
  const Json& source = stored.is_object() ? stored : Json::object();
  const Json version = source.value("schemaVersion", Json());
  // Only a finite number counts as a version; anything else keeps the default and leaves the
  // settings writable. A stored 3 makes them read-only, while 1.5 stays writable.
  if (version.is_number() && std::isfinite(version.get<double>())) {
    settings.foundVersion = version;
    settings.writable = version.get<double>() <= supportedSchemaVersion;
  }
  std::set<std::string, std::less<>> tagIds;
  // When two tags share an id, the first one read wins.
  for (const Json& item : source.value("tags", Json::array())) {
    if (auto tag = readTag(item); tag && tagIds.insert(tag->id).second)
      settings.tags.push_back(std::move(*tag));
  }
  const Json assignments = source.value("assignments", Json::object());
  if (assignments.is_object()) {
    for (const auto& [key, value] : assignments.items()) {
      const std::string entryId = trim(key);
      auto ids = distinctIds(value);
      // Blank keys and lists with no valid id are skipped, so no entry is stored with an empty
      // list.
      if (entryId.empty() || ids.empty())
        continue;
      // Two keys that trim alike: the ids of both, in the order read.
      auto& list = settings.assignments[entryId];
      for (auto& id : ids)
        if (std::ranges::find(list, id) == list.end())
          list.push_back(std::move(id));
    }
  }
  // Unlike assignments, the filter keeps only ids of tags that were read.
  for (auto& id : distinctIds(source.value("filterTagIds", Json::array())))
    if (tagIds.contains(id))
      settings.filterTagIds.push_back(std::move(id));
  for (const auto& [key, value] : source.items())
    if (key != "schemaVersion" && key != "tags" && key != "assignments" && key != "filterTagIds")
      settings.others[key] = value;
  return settings;
}

Json tagSummary(const Tag& tag)
{
  return Json{{"id", tag.id},
              {"name", tag.name},
              {"hue", tag.hue},
              {"archived", tag.archived},
              {"order", numberJson(tag.order)}};
}

Json tagsToJson(const std::vector<Tag>& list)
{
  Json tags = Json::array();
  for (const Tag& tag : list) {
    Json stored = tag.extra;
    // extra goes first, so the tag's own fields overwrite any same-named key in it.
    stored.update(tagSummary(tag));
    stored["createdAt"] = tag.createdAt;
    stored["updatedAt"] = tag.updatedAt;
    tags.push_back(std::move(stored));
  }
  return tags;
}

Json toJson(const TagSettings& settings)
{
  // Starting from others keeps the unknown top-level keys; the four known keys are set afterwards
  // and win.
  Json json = settings.others;
  json["schemaVersion"] = settings.writable ? Json(supportedSchemaVersion) : settings.foundVersion;
  json["tags"] = tagsToJson(settings.tags);
  // The keys are distinct and sorted already: appended without the search an ordered object makes
  // for every key.
  Json assignments = Json::object();
  auto& members = assignments.get_ref<Json::object_t&>();
  members.reserve(settings.assignments.size());
  for (const auto& [entryId, ids] : settings.assignments)
    members.emplace_back(entryId, Json(ids));
  json["assignments"] = std::move(assignments);
  json["filterTagIds"] = settings.filterTagIds;
  return json;
}

std::vector<const Tag*> inTagOrder(const TagSettings& settings, bool includeArchived)
{
  std::vector<const Tag*> ordered;
  for (const Tag& tag : settings.tags)
    if (includeArchived || !tag.archived)
      ordered.push_back(&tag);
  // Ties in order fall to createdAt and then to id: with equal order, a tag created at 3 comes
  // before one created at 5.
  std::ranges::sort(ordered, [](const Tag* a, const Tag* b) {
    return std::tie(a->order, a->createdAt, a->id) < std::tie(b->order, b->createdAt, b->id);
  });
  return ordered;
}

std::string nameKey(std::string_view name)
{
  return lowerGerman(trim(name));
}

std::size_t characterCount(std::string_view text)
{
  // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx): "nötig" has six bytes but
  // five characters.
  return static_cast<std::size_t>(std::ranges::count_if(
      text, [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0U) != 0x80U; }));
}

} // namespace tallyhour::tagging
