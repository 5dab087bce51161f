#include "billing/invoices/tag_filter.hpp"

#include "core/base/text.hpp"

#include <memory>
#include <set>
#include <string>

namespace tallyhour {
namespace {

using IdSet = std::set<std::string, std::less<>>;

// The tag ids of the active filter; empty while no filter is set or no plugin tags entries.
IdSet filterTagIds(PluginRegistry& plugins)
{
  IdSet ids;
  const Json answer = plugins.callEntryTagging("getFilterTagIds", Json::object());
  if (!answer.is_array())
    return ids;
  for (const Json& id : answer) {
    if (id.is_string() && !trim(id.get_ref<const std::string&>()).empty())
      ids.insert(trim(id.get_ref<const std::string&>()));
  }
  return ids;
}

bool carriesOneOf(const Json& tags, const IdSet& wanted)
{
  if (!tags.is_array())
    return false;
  for (const Json& tag : tags) {
    const Json* id = tag.is_object() && tag.contains("id") ? &tag["id"] : &tag;
    if (id->is_string() && wanted.contains(trim(id->get_ref<const std::string&>())))
      return true;
  }
  return false;
}

} // namespace

EntryFilter invoiceEntryFilter(const WorkspaceStore& store, PluginRegistry& plugins,
                               std::string_view projectId, const Json& entryIds)
{
  EntryFilter filter = selectionFilter(entryIds);
  // A tagging that keeps a typed lookup is asked nothing per entry.
  if (auto typed = plugins.typedEntryTags()) {
    if (typed->active())
      filter.tags = [tags = std::move(*typed)](const TimeEntry& entry) { return tags.matches(entry); };
    return filter;
  }
  const IdSet wanted = filterTagIds(plugins);
  if (wanted.empty())
    return filter;
  Json candidates = Json::array();
  for (const TimeEntry* entry : openEntries(store, projectId, OpenEntries::all)) {
    if (!filter.selection || filter.selection->contains(entry->id))
      candidates.push_back(entry->id);
  }
  // A tagging that cannot answer leaves nothing to invoice rather than entries the filter hides.
  auto matching = std::make_shared<IdSet>();
  if (!candidates.empty()) {
    const Json tags = plugins.callEntryTagging("tagsForEntries", Json{{"entryIds", std::move(candidates)}});
    if (tags.is_object()) {
      for (const auto& [entryId, entryTags] : tags.items()) {
        if (carriesOneOf(entryTags, wanted))
          matching->insert(entryId);
      }
    }
  }
  filter.tags = [matching](const TimeEntry& entry) { return matching->contains(entry.id); };
  return filter;
}

} // namespace tallyhour
