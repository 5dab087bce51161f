/*
 * Builds an EntryTagFilter from the entry tagging. It uses the registry's typed entry tags when
 * they are given. Otherwise it builds a lookup once from the tagging's answers for the filter ids
 * and for the tags of every entry. AnsweredTagLookup holds those answers as a set of filter ids
 * and a map from entry id to its tags in answered order, and it answers each question by lookup.
 */
#include "core/tags/tag_filter_source.hpp"

#include "core/base/text.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tallyhour {
namespace {

struct AnsweredTag {
  std::string id;
  std::optional<int> hue;
};

class AnsweredTagLookup final : public EntryTagLookup {
public:
  AnsweredTagLookup(std::set<std::string, std::less<>> filter,
                    std::map<std::string, std::vector<AnsweredTag>, std::less<>> tags)
      : filter_(std::move(filter)), tags_(std::move(tags))
  {
  }

  // An empty filter set means the filter is inactive, so every entry matches.
  bool filterActive() const override { return !filter_.empty(); }
  bool carriesFilterTag(std::string_view entryId) const override
  {
    const auto found = tags_.find(entryId);
    // An entry the answer left out carries no tag and so never matches.
    return found != tags_.end() && std::ranges::any_of(found->second, [&](const AnsweredTag& tag) {
             return filter_.contains(tag.id);
           });
  }
  void forEachFilteredEntry(const std::function<void(std::string_view entryId)>& visit) const override
  {
    // Entries are visited in id order, the map's order.
    for (const auto& [entryId, tags] : tags_)
      if (std::ranges::any_of(tags, [&](const AnsweredTag& tag) { return filter_.contains(tag.id); }))
        visit(entryId);
  }
  std::optional<int> firstHue(std::string_view entryId) const override
  {
    const auto found = tags_.find(entryId);
    // An entry that was left out or has an empty list has no hue; so does one whose first tag has
    // no hue.
    return found == tags_.end() || found->second.empty() ? std::nullopt : found->second.front().hue;
  }

private:
  std::set<std::string, std::less<>> filter_;
  std::map<std::string, std::vector<AnsweredTag>, std::less<>> tags_;
};

std::optional<std::string> answeredId(const Json& value)
{
  if (!value.is_string())
    return std::nullopt;
  // Ids are trimmed, and one that is empty after trimming is dropped.
  std::string id = trim(value.get_ref<const std::string&>());
  return id.empty() ? std::nullopt : std::optional(std::move(id));
}

} // namespace

std::shared_ptr<const EntryTagLookup> answeredTagLookup(const Json& filterTagIds, const Json& tagsByEntry)
{
  std::set<std::string, std::less<>> filter;
  if (filterTagIds.is_array())
    for (const Json& id : filterTagIds)
      if (auto read = answeredId(id))
        filter.insert(std::move(*read));
  std::map<std::string, std::vector<AnsweredTag>, std::less<>> tags;
  if (tagsByEntry.is_object()) {
    for (const auto& [entryId, list] : tagsByEntry.items()) {
      if (!list.is_array())
        continue;
      // An entry with an array answer gets a map slot even when none of its tags is kept; other
      // values are skipped.
      auto& read = tags[entryId];
      for (const Json& tag : list) {
        const bool object = tag.is_object();
        // A tag may be a plain id string or an object with an id.
        auto id = answeredId(object ? tag.value("id", Json()) : tag);
        if (!id)
          continue;
        const Json hue = object ? tag.value("hue", Json()) : Json();
        // An integer hue is wrapped into 0..359: -30 gives -30 % 360 = -30, then 330. Any other
        // hue leaves it empty.
        const auto degrees =
            hue.is_number_integer() ? std::optional(hue.get<std::int64_t>() % 360) : std::nullopt;
        read.push_back({std::move(*id),
                        degrees ? std::optional(static_cast<int>((*degrees + 360) % 360)) : std::nullopt});
      }
    }
  }
  return std::make_shared<AnsweredTagLookup>(std::move(filter), std::move(tags));
}

EntryTagFilter activeTagFilter(PluginRegistry& plugins)
{
  if (auto typed = plugins.typedEntryTags())
    return *typed;
  if (plugins.getEntryTagging().is_null())
    return {};
  const Json compatibility = plugins.callEntryTagging("compatibility", Json::object());
  // A read-only tagging, like a missing one, gives the empty filter that lets every entry through.
  if (!compatibility.value("writable", true))
    return {};
  Json entryIds = Json::array();
  for (const TimeEntry& entry : plugins.store().state().entries)
    entryIds.push_back(entry.id);
  return EntryTagFilter(
      answeredTagLookup(plugins.callEntryTagging("getFilterTagIds", Json::object()),
                        plugins.callEntryTagging("tagsForEntries", {{"entryIds", entryIds}})));
}

} // namespace tallyhour
