/*
 * Builds the tag manager panel's JSON view model from the typed settings. It holds the filter
 * chips, a searched, filtered and sorted list of tag rows with usage counts, a fixed palette of
 * hues, and template groups marked where a tag of that name already exists. Usage comes from
 * usageCounts, so only assignments of entries that entryExists accepts are counted. Read-only
 * settings give no checked chips and a notice naming the found and supported schema versions.
 */
#include "plugins/tagging/tag_manager_view.hpp"

#include "core/base/text.hpp"
#include "plugins/tagging/tag_operations.hpp"
#include "plugins/tagging/tag_templates.hpp"

#include <algorithm>
#include <set>
#include <tuple>

namespace tallyhour::tagging {
namespace {

// Twelve swatches 30 apart cover the hues 0 through 330.
constexpr int colorCount = 12;
constexpr int colorStep = 30;

// Zero and one have their own texts; any other count fills the "count" parameter, so 7 passes "7".
std::string usageText(const I18n& i18n, std::int64_t usage)
{
  if (usage == 0)
    return i18n.t("tagging.notUsed");
  if (usage == 1)
    return i18n.t("tagging.oneEntry");
  return i18n.t("tagging.entries", {{"count", std::to_string(usage)}});
}

Json templatesJson(const TagSettings& settings, const I18n& i18n)
{
  // Names are keyed by nameKey, the key checkedName uses for duplicates. A template marked
  // "exists" would therefore be refused or skipped as a duplicate if created.
  std::set<std::string, std::less<>> names;
  for (const Tag& tag : settings.tags)
    names.insert(nameKey(tag.name));
  Json groups = Json::array();
  for (const TemplateGroup& group : templateGroups(i18n.language())) {
    Json items = Json::array();
    for (const TagTemplate& item : group.templates)
      items.push_back({{"id", item.id},
                       {"name", item.name},
                       {"hue", item.hue},
                       {"exists", names.contains(nameKey(item.name))}});
    groups.push_back({{"name", group.name}, {"items", std::move(items)}});
  }
  return groups;
}

} // namespace

// Any other text, the empty one included, sorts by name.
TagSort parseTagSort(std::string_view text)
{
  if (text == "color")
    return TagSort::color;
  if (text == "usage")
    return TagSort::usage;
  return TagSort::name;
}

Json tagManagerView(const TagSettings& settings, const I18n& i18n, const TagManagerRequest& request,
                    const std::function<bool(std::string_view)>& entryExists)
{
  const auto usage = usageCounts(settings, entryExists);
  const Language language = i18n.language();

  Json chips = Json::array();
  std::size_t active = 0;
  for (const Tag* tag : inTagOrder(settings, false)) {
    // A chip is checked only while the settings are writable, the same rule activeFilter applies
    // to the stored filter.
    const bool checked =
        settings.writable && std::ranges::find(settings.filterTagIds, tag->id) != settings.filterTagIds.end();
    active += checked ? 1 : 0;
    chips.push_back({{"tagId", tag->id}, {"name", tag->name}, {"hue", tag->hue}, {"checked", checked}});
  }

  // The search is trimmed and lowered, and each name is lowered before the substring test; a
  // search that is blank after trimming shows every tag.
  const std::string search = lowerGerman(trim(request.search));
  std::vector<const Tag*> shown;
  for (const Tag* tag : inTagOrder(settings)) {
    if (!search.empty() && lowerGerman(tag->name).find(search) == std::string::npos)
      continue;
    // usageCounts seeds every tag in settings.tags with zero, which lets at() find each shown id.
    if (request.unusedOnly && usage.at(tag->id) > 0)
      continue;
    shown.push_back(tag);
  }
  const auto byName = [&](const Tag* a, const Tag* b) { return collate(language, a->name, b->name) < 0; };
  // A stable sort keeps inTagOrder's order among ties. Colour sorts by ascending hue and usage by
  // descending count, both falling back to the collated name. For example, (30 "b"), (30 "a"), (0
  // "c") sorted by colour become c, a, b.
  std::ranges::stable_sort(shown, [&](const Tag* a, const Tag* b) {
    switch (request.sort) {
    case TagSort::color:
      return a->hue != b->hue ? a->hue < b->hue : byName(a, b);
    case TagSort::usage:
      return usage.at(a->id) != usage.at(b->id) ? usage.at(a->id) > usage.at(b->id) : byName(a, b);
    default:
      return byName(a, b);
    }
  });
  Json rows = Json::array();
  for (const Tag* tag : shown) {
    const std::int64_t used = usage.at(tag->id);
    rows.push_back({{"id", tag->id},
                    {"name", tag->name},
                    {"hue", tag->hue},
                    {"archived", tag->archived},
                    {"usage", used},
                    {"usageText", usageText(i18n, used)}});
  }

  Json colors = Json::array();
  for (int index = 0; index < colorCount; ++index)
    colors.push_back({{"hue", index * colorStep},
                      {"label", i18n.t("tagging.color", {{"hue", std::to_string(index * colorStep)}})}});

  // The empty-state text is null when rows exist. Otherwise it is "noTags" when there are no tags
  // at all, else "noMatch" because the search or the unused-only option hid them.
  const Json empty = !rows.empty()           ? Json(nullptr)
                     : settings.tags.empty() ? Json(i18n.t("tagging.noTags"))
                                             : Json(i18n.t("tagging.noMatch"));
  // foundVersion is passed as its JSON text, whatever type it was stored with.
  return Json{
      {"writable", settings.writable},
      {"readOnlyNotice",
       settings.writable
           ? Json(nullptr)
           : Json(i18n.t("tagging.readOnly", {{"found", settings.foundVersion.dump()},
                                              {"supported", std::to_string(supportedSchemaVersion)}}))},
      {"filter",
       {{"chips", std::move(chips)},
        {"note", active == 0 ? Json(nullptr)
                             : Json(i18n.t("tagging.filterNote", {{"count", std::to_string(active)}}))}}},
      {"rows", std::move(rows)},
      {"empty", empty},
      {"colors", std::move(colors)},
      {"templates", templatesJson(settings, i18n)}};
}

} // namespace tallyhour::tagging
