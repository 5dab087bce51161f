/*
 * Copies one entry's tags onto other entries through the active entry tagging and returns whether
 * every write the tagging was asked for succeeded.
 */
#include "core/tags/carry_tags.hpp"

namespace tallyhour {

bool carryEntryTags(PluginRegistry& plugins, std::string_view sourceId,
                    std::span<const std::string> targetIds)
{
  if (targetIds.empty() || plugins.getEntryTagging().is_null())
    return true;
  const Json targets(std::vector<std::string>(targetIds.begin(), targetIds.end()));
  const Json copied = plugins.callEntryTagging("copyEntryTags", {{"fromId", sourceId}, {"toIds", targets}});
  if (copied.value("ok", false))
    return true;
  // A tagging that cannot copy gets the source's tags that may still be assigned.
  const Json tags = plugins.callEntryTagging("tagsForEntries", {{"entryIds", Json::array({sourceId})}});
  const Json list = tags.is_object() ? tags.value(std::string(sourceId), Json::array()) : Json::array();
  Json ids = Json::array();
  // Only objects with a string id that are not marked archived are kept; a missing or non-array
  // answer gives no ids.
  for (const Json& tag : list.is_array() ? list : Json::array())
    if (tag.is_object() && tag.value("id", Json()).is_string() && !tag.value("archived", false))
      ids.push_back(tag["id"]);
  if (ids.empty())
    return true;
  bool all = true;
  // Every target is written even after one fails, because the call is evaluated before `&& all`;
  // any failure makes the result false.
  for (const std::string& target : targetIds)
    all =
        plugins.callEntryTagging("setEntryTags", {{"entryId", target}, {"tagIds", ids}}).value("ok", false) &&
        all;
  return all;
}

} // namespace tallyhour
