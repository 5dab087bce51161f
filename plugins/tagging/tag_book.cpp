/*
 * Keeps the tagging plugin's settings in typed, normalised form in the plugin cache, and writes
 * changes back by patching only the keys a change touched. kept() is the gate for both reading and
 * changing: it reuses the cached TagState unless the stored JSON's object storage or its shape
 * differ from what was recorded. store() runs after a change has filled in a TagChange, and
 * sweep() goes through change() to drop the assignments of entries that are gone. TagState answers
 * the core's tag lookups and ignores the filter while the settings are read-only.
 */
#include "plugins/tagging/tag_book.hpp"

#include <algorithm>

namespace tallyhour::tagging {
namespace {

// Identifies the stored settings by the address of their object storage; absent or non-object
// settings give null, so two such readings compare equal.
const void* storageOf(const Json* settings)
{
  return settings && settings->is_object()
             ? static_cast<const void*>(settings->get_ptr<const Json::object_t*>())
             : nullptr;
}

// A cheap fingerprint: the count of top-level keys plus the count of assignments. For example, 3
// keys and 5 assigned entries give 8. It catches edits that keep the same storage but add or
// remove keys.
std::size_t shapeOf(const Json* settings)
{
  if (!settings || !settings->is_object())
    return 0;
  const auto assignments = settings->find("assignments");
  return settings->size() + (assignments == settings->end() ? 0 : assignments->size());
}

// True when any of the entry's ids is in the filter; an empty filter always gives false.
bool carriesOneOf(const std::vector<std::string>& tagIds, std::span<const std::string> filter)
{
  return std::ranges::any_of(
      tagIds, [&](const std::string& id) { return std::ranges::find(filter, id) != filter.end(); });
}

} // namespace

std::span<const std::string> TagState::activeFilter() const
{
  if (!settings_.writable)
    return {};
  return settings_.filterTagIds;
}

bool TagState::carriesFilterTag(std::string_view entryId) const
{
  const auto found = settings_.assignments.find(entryId);
  // An entry with no assignments never carries a filter tag.
  return found != settings_.assignments.end() && carriesOneOf(found->second, activeFilter());
}

void TagState::forEachFilteredEntry(const std::function<void(std::string_view entryId)>& visit) const
{
  // With no active filter no entry matches, so visit is never called.
  const auto filter = activeFilter();
  for (const auto& [entryId, ids] : settings_.assignments)
    if (carriesOneOf(ids, filter))
      visit(entryId);
}

std::optional<int> TagState::firstHue(std::string_view entryId) const
{
  // tagsOf skips ids whose tag is gone, so this is the hue of the first tag that still exists.
  const auto tags = tagsOf(settings_, entryId);
  return tags.empty() ? std::nullopt : std::optional(tags.front()->hue);
}

Result<TagBook::Kept*> TagBook::kept()
{
  PluginCache* cache = TRY(api_.cache());
  Kept& held = cache->get<Kept>();
  const Json* source = api_.peekPluginSettings();
  // The settings are read again when they were replaced (by a restore, say).
  if (held.state && held.source == storageOf(source) && held.sourceSize == shapeOf(source))
    return &held;
  // Stands for absent settings, so they normalise the same way as an empty object.
  static const Json none = Json::object();
  auto settings = normaliseTagSettings(source ? *source : none);
  // Patching is only sound when the stored JSON is exactly what toJson writes; otherwise store()
  // rewrites the whole object.
  held.normalForm = source && toJson(settings) == *source;
  // A new TagState, so readers still holding the previous shared_ptr keep the old one.
  held.state = std::make_shared<TagState>(std::move(settings));
  held.source = storageOf(source);
  held.sourceSize = shapeOf(source);
  return &held;
}

Result<std::shared_ptr<const TagState>> TagBook::read()
{
  return TRY(kept())->state;
}

Result<void> TagBook::store(Kept& held, const TagChange& change)
{
  const TagSettings& settings = held.state->settings();
  const bool whole = !held.normalForm;
  auto stored = api_.updatePluginSettings([&](Json& json) {
    if (whole) {
      json = toJson(settings);
      return;
    }
    if (change.tags)
      json["tags"] = tagsToJson(settings.tags);
    if (change.filter)
      json["filterTagIds"] = settings.filterTagIds;
    Json& assignments = json["assignments"];
    // Each touched entry is written with its current ids or erased when it no longer has any, so
    // untouched entries keep their stored JSON.
    for (const auto& entryId : change.entries) {
      const auto found = settings.assignments.find(entryId);
      if (found == settings.assignments.end())
        assignments.erase(entryId);
      else
        assignments[entryId] = found->second;
    }
  });
  if (!stored) {
    held.state.reset(); // read again: what is kept is no longer what is stored
    return fail(std::string(writeFailed));
  }
  // After a successful write, the new storage and shape are recorded so the next kept() does not
  // read back what was just written.
  held.normalForm = true;
  held.source = storageOf(api_.peekPluginSettings());
  held.sourceSize = shapeOf(api_.peekPluginSettings());
  return {};
}

Result<bool> TagBook::sweep()
{
  const auto swept = TRY(change([&](TagSettings& settings, TagChange& touched) -> Result<bool> {
    // Read-only settings touch nothing, so nothing is stored.
    if (!settings.writable)
      return false;
    // Ids are collected first and erased afterwards, so the map is not changed while it is being
    // iterated.
    for (const auto& [entryId, ids] : settings.assignments)
      if (!api_.hasEntry(entryId))
        touched.entries.push_back(entryId);
    for (const auto& entryId : touched.entries)
      settings.assignments.erase(entryId);
    return !touched.entries.empty();
  }));
  return swept.value;
}

} // namespace tallyhour::tagging
