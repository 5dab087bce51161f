/*
 * Builds the JSON that entry lists, tag menus and the filter bar draw from the active entry
 * tagging's answers, and sends their tag writes back to it. Reads go through tagsOfEntries, which
 * asks the tagging once for all listed entries. readTags turns any answer into TagInfo values and
 * drops whatever has no string id. Writes go through written, which turns a refusal into a failed
 * Result with a translated message. Every public function checks for a tagging first, and the view
 * builders return null without one.
 */
#include "core/tags/entry_tag_view.hpp"

#include "core/base/join.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace tallyhour {
namespace {

struct TagInfo {
  std::string id;
  std::string name;
  int hue = 0;
  bool archived = false;
};

std::vector<TagInfo> readTags(const Json& list)
{
  std::vector<TagInfo> tags;
  if (!list.is_array())
    return tags;
  for (const Json& tag : list) {
    if (!tag.is_object() || !tag.value("id", Json()).is_string())
      continue;
    const Json hue = tag.value("hue", Json());
    const Json name = tag.value("name", Json());
    // A tag without a string name gets an empty name, and one without an integer hue gets 210. An
    // integer hue is wrapped into 0..359, so -30 becomes 330 and 370 becomes 10. Only an exact
    // true marks a tag archived.
    tags.push_back(
        {tag["id"].get<std::string>(), name.is_string() ? name.get<std::string>() : std::string(),
         hue.is_number_integer() ? static_cast<int>(((hue.get<std::int64_t>() % 360) + 360) % 360) : 210,
         tag.value("archived", Json(false)) == Json(true)});
  }
  return tags;
}

Json idList(std::span<const std::string> ids)
{
  return Json(std::vector<std::string>(ids.begin(), ids.end()));
}

// The tags of each listed entry, in their order.
std::vector<std::vector<TagInfo>> tagsOfEntries(PluginRegistry& plugins,
                                                std::span<const std::string> entryIds)
{
  const Json answer = plugins.callEntryTagging("tagsForEntries", {{"entryIds", idList(entryIds)}});
  std::vector<std::vector<TagInfo>> tags;
  for (const auto& id : entryIds)
    tags.push_back(readTags(answer.is_object() ? answer.value(id, Json()) : Json()));
  return tags;
}

bool writable(PluginRegistry& plugins)
{
  // A missing writable field counts as writable.
  return plugins.callEntryTagging("compatibility", Json::object()).value("writable", true);
}

std::string tagName(const I18n& i18n, const TagInfo& tag)
{
  return tag.archived ? i18n.t("tags.archivedName", {{"name", tag.name}}) : tag.name;
}

[[nodiscard]] Result<void> written(const I18n& i18n, const Json& answer)
{
  if (answer.value("ok", false))
    return {};
  const Json error = answer.value("error", Json());
  // Without a string error code, the code is write-failed.
  const std::string code = error.is_string() ? error.get<std::string>() : std::string("write-failed");
  std::string key = "tags.errors.";
  // The codes are kebab-case, the keys camelCase.
  for (std::size_t at = 0; at < code.size(); ++at) {
    // For example, tag-not-found becomes the key tags.errors.tagNotFound; a trailing dash is kept
    // as it is.
    if (code[at] == '-' && at + 1 < code.size())
      key += static_cast<char>(std::toupper(static_cast<unsigned char>(code[++at])));
    else
      key += code[at];
  }
  const std::string message =
      I18n::has(i18n.language(), key) ? i18n.t(key) : i18n.t("tags.errors.writeFailed");
  return fail(code, message);
}

} // namespace

Json entryTagSlots(PluginRegistry& plugins, const I18n& i18n, std::span<const std::string> entryIds)
{
  const Json tagging = plugins.getEntryTagging();
  if (tagging.is_null())
    return nullptr;
  Json slots = Json::array();
  const auto tags = tagsOfEntries(plugins, entryIds);
  for (std::size_t index = 0; index < entryIds.size(); ++index) {
    Json hues = Json::array();
    std::vector<std::string> names;
    for (const TagInfo& tag : tags[index]) {
      // Only the first two tags give hues, but every tag counts toward the label and the count.
      if (hues.size() < 2)
        hues.push_back(tag.hue);
      names.push_back(tag.name);
    }
    slots.push_back(Json{{"entryId", entryIds[index]},
                         {"hues", std::move(hues)},
                         {"label", names.empty() ? i18n.t("tags.noTag") : joinNonEmpty(names, ", ")},
                         {"count", names.size()}});
  }
  return Json{
      {"tagging",
       {{"label", tagging["label"]}, {"manager", tagging["manager"]}, {"writable", writable(plugins)}}},
      {"entries", std::move(slots)}};
}

Json entryTagMenu(PluginRegistry& plugins, const I18n& i18n, std::span<const std::string> entryIds)
{
  const Json tagging = plugins.getEntryTagging();
  if (tagging.is_null())
    return nullptr;
  const auto carried = tagsOfEntries(plugins, entryIds);
  const auto carriedByAll = [&](std::string_view id) {
    // With no entries, nothing counts as carried by all; otherwise each entry's list must contain
    // the id.
    return !carried.empty() && std::ranges::all_of(carried, [&](const std::vector<TagInfo>& tags) {
      return std::ranges::any_of(tags, [&](const TagInfo& tag) { return tag.id == id; });
    });
  };
  Json items = Json::array();
  std::vector<std::string> checkedNames;
  // Active tags come from listTags without archived ones, in the tagging's order.
  for (const TagInfo& tag : readTags(plugins.callEntryTagging("listTags", {{"includeArchived", false}}))) {
    const bool checked = carriedByAll(tag.id);
    if (checked)
      checkedNames.push_back(tag.name);
    items.push_back({{"tagId", tag.id},
                     {"label", tag.name},
                     {"hue", tag.hue},
                     {"checked", checked},
                     {"archived", false}});
  }
  // Archived tags show only where they are still carried, in the order the entries carry them.
  std::vector<std::string> archivedSeen;
  for (const auto& tags : carried) {
    for (const TagInfo& tag : tags) {
      // Each archived tag is added once, at the first entry that carries it, so a tag shared by
      // three entries gives one item.
      if (!tag.archived || std::ranges::find(archivedSeen, tag.id) != archivedSeen.end())
        continue;
      archivedSeen.push_back(tag.id);
      if (carriedByAll(tag.id))
        checkedNames.push_back(tag.name);
      items.push_back({{"tagId", tag.id},
                       {"label", tagName(i18n, tag)},
                       {"hue", tag.hue},
                       {"checked", carriedByAll(tag.id)},
                       {"archived", true}});
    }
  }
  // removeAll is enabled as soon as any listed entry has a tag.
  const bool anyTags = std::ranges::any_of(carried, [](const auto& tags) { return !tags.empty(); });
  std::string title;
  // A single entry's title lists all its tags, archived ones by plain name; a selection's title is
  // built from the checked items, both active and archived.
  if (entryIds.size() == 1) {
    std::vector<std::string> names;
    for (const TagInfo& tag : carried.front())
      names.push_back(tag.name);
    title = names.empty() ? i18n.t("tags.noTag") : joinNonEmpty(names, ", ");
  } else if (checkedNames.empty())
    title = i18n.t("tags.selectTags");
  else if (checkedNames.size() == 1)
    title = checkedNames.front();
  else
    title = i18n.t("tags.tagsSelected", {{"count", std::to_string(checkedNames.size())}});
  return Json{{"title", title},
              {"items", std::move(items)},
              {"removeAll", {{"label", i18n.t("tags.removeAll")}, {"disabled", !anyTags}}},
              {"manage", tagging["manager"].get<bool>() ? Json(i18n.t("tags.manage")) : Json(nullptr)},
              {"disabled", !writable(plugins)}};
}

Json tagFilterBar(PluginRegistry& plugins, const I18n& i18n)
{
  // The bar is hidden while the tagging is read-only, and also when the filter is missing, not an
  // array or empty.
  if (plugins.getEntryTagging().is_null() || !writable(plugins))
    return nullptr;
  const Json filter = plugins.callEntryTagging("getFilterTagIds", Json::object());
  if (!filter.is_array() || filter.empty())
    return nullptr;
  const auto tags = readTags(plugins.callEntryTagging("listTags", Json::object()));
  Json chips = Json::array();
  for (const Json& id : filter) {
    // A filter id that is not a string, or that names no listed tag, gives no chip; if no chip is
    // left, the bar is hidden.
    const auto found =
        std::ranges::find(tags, id.is_string() ? id.get<std::string>() : std::string(), &TagInfo::id);
    if (found == tags.end())
      continue;
    chips.push_back({{"tagId", found->id},
                     {"name", found->name},
                     {"hue", found->hue},
                     {"removeLabel", i18n.t("tags.removeFilter", {{"name", found->name}})}});
  }
  if (chips.empty())
    return nullptr;
  return Json{{"title", i18n.t("tags.filterActive")},
              {"chips", std::move(chips)},
              {"resetLabel", i18n.t("tags.resetAll")}};
}

[[nodiscard]] Result<void> setEntryTag(PluginRegistry& plugins, const I18n& i18n,
                                       std::span<const std::string> entryIds, std::string_view tagId, bool on)
{
  // on picks addEntryTag, otherwise removeEntryTag, for all listed entries in one call.
  return written(i18n, plugins.callEntryTagging(on ? "addEntryTag" : "removeEntryTag",
                                                {{"entryIds", idList(entryIds)}, {"tagId", tagId}}));
}

[[nodiscard]] Result<void> removeEntryTags(PluginRegistry& plugins, const I18n& i18n,
                                           std::span<const std::string> entryIds)
{
  return written(
      i18n, plugins.callEntryTagging("removeEntryTag", {{"entryIds", idList(entryIds)}, {"tagId", nullptr}}));
}

[[nodiscard]] Result<void> setTagFilter(PluginRegistry& plugins, const I18n& i18n, const Json& tagIds)
{
  return written(i18n, plugins.callEntryTagging("setFilterTagIds", {{"tagIds", tagIds}}));
}

} // namespace tallyhour
