/*
 * Tests the tag manager's view model and the tag templates. managed() builds normalised settings
 * with three tags and an entry, "gone", that the exists predicate treats as deleted. The tests
 * then check sorting, search, usage texts, filter chips, the colour list and the empty texts. They
 * also check the read-only form for a newer schema. The template test checks that every language
 * offers the same groups and hues under its own names.
 */
#include "plugins/tagging/tag_manager_view.hpp"
#include "plugins/tagging/tag_templates.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tallyhour::tagging {
namespace {

// "zeta" (hue 0, used twice), "Alpha" (hue 200, unused, archived), "beta" (hue 100, used once).
TagSettings managed(int schemaVersion = 2)
{
  Json stored = Json::parse(R"({"tags": [
    {"id": "z", "name": "zeta", "hue": 0, "order": 0}, {"id": "a", "name": "Alpha", "hue": 200, "order": 1, "archived": true},
    {"id": "b", "name": "beta", "hue": 100, "order": 2}],
    "assignments": {"e1": ["z", "b"], "e2": ["z"], "gone": ["a", "b"]}, "filterTagIds": ["b"]})");
  // The version is set after parsing, so the same tags can be tried as writable data (2) or as
  // data from a newer schema (3).
  stored["schemaVersion"] = schemaVersion;
  return normaliseTagSettings(stored);
}

std::vector<std::string> rowIds(const Json& view)
{
  std::vector<std::string> ids;
  for (const Json& row : view["rows"])
    ids.push_back(row["id"]);
  return ids;
}

// Every entry except "gone" exists, so gone's assignment of a and b counts toward no usage.
const auto exists = [](std::string_view id) { return id != "gone"; };

TEST(TagManagerView, SortsSearchesAndCountsExistingEntries)
{
  const I18n i18n{Language::en};
  // Name sort ignores case (Alpha, beta, zeta). Colour sort goes by hue: 0, 100, 200. Usage sort
  // goes by count: 2, 1, 0. The search " ET" is matched trimmed and case-insensitively, so it
  // finds beta and zeta. Alpha is unused because only "gone" carries it.
  const std::vector<std::pair<TagManagerRequest, std::vector<std::string>>> cases = {
      {{.sort = TagSort::name}, {"a", "b", "z"}},
      {{.sort = TagSort::color}, {"z", "b", "a"}},
      {{.sort = TagSort::usage}, {"z", "b", "a"}},
      {{.search = " ET", .sort = TagSort::name}, {"b", "z"}},
      {{.unusedOnly = true}, {"a"}},
  };
  for (const auto& [request, ids] : cases)
    EXPECT_EQ(rowIds(tagManagerView(managed(), i18n, request, exists)), ids) << request.search;

  const Json view = tagManagerView(managed(), i18n, {.sort = TagSort::usage}, exists);
  EXPECT_EQ(view["rows"][0]["usageText"], "2 entries");
  EXPECT_EQ(view["rows"][1]["usageText"], "1 entry");
  EXPECT_EQ(view["rows"][2]["usageText"], "Not used");
  EXPECT_TRUE(view["writable"].get<bool>());
  EXPECT_EQ(view["readOnlyNotice"], nullptr);
  ASSERT_EQ(view["filter"]["chips"].size(), 2U); // archived Alpha has none
  // Chips follow tag order, zeta then beta, so index 1 is beta, the one stored in filterTagIds.
  EXPECT_TRUE(view["filter"]["chips"][1]["checked"].get<bool>());
  EXPECT_EQ(view["filter"]["note"],
            "Tag filter active (1): app-wide, only matching entries are shown and calculated.");
  ASSERT_EQ(view["colors"].size(), 12U);
  EXPECT_EQ(view["colors"][11], Json({{"hue", 330}, {"label", "Color 330°"}}));
  EXPECT_EQ(view["empty"], nullptr);

  // Matching no tag and having no tags at all give different empty texts.
  EXPECT_EQ(tagManagerView(managed(), i18n, {.search = "nothing"}, exists)["empty"],
            "No tags match the search.");
  EXPECT_EQ(tagManagerView(TagSettings{}, i18n, {}, exists)["empty"], "No tags created yet.");
}

TEST(TagManagerView, NewerDataIsShownReadOnlyWithoutAFilter)
{
  // Even with a stored filter of b, newer data shows no filter note, yet it still lists all three
  // tags.
  const Json view = tagManagerView(managed(3), I18n{Language::en}, {}, exists);
  EXPECT_FALSE(view["writable"].get<bool>());
  EXPECT_EQ(view["readOnlyNotice"],
            "These tags were created with a newer plugin version (schema 3, supported up to "
            "2). Viewing works, editing is disabled.");
  EXPECT_EQ(view["filter"]["note"], nullptr);
  EXPECT_EQ(rowIds(view).size(), 3U);
}

TEST(TagTemplates, EveryLanguageHasTheSameGroupsAndHuesWithItsOwnNames)
{
  std::vector<int> englishHues;
  for (const TemplateGroup& group : templateGroups(Language::en))
    for (const TagTemplate& item : group.templates)
      englishHues.push_back(item.hue);
  // The English templates fix the reference hue sequence that every other language must repeat in
  // the same order.
  ASSERT_EQ(englishHues.size(), 19U);
  for (const Language language : allLanguages) {
    const auto groups = templateGroups(language);
    ASSERT_EQ(groups.size(), 4U);
    std::vector<int> hues;
    std::set<std::string_view> ids;
    for (const TemplateGroup& group : groups)
      for (const TagTemplate& item : group.templates) {
        hues.push_back(item.hue);
        // Template ids must be unique within each language.
        EXPECT_TRUE(ids.insert(item.id).second) << item.id;
      }
    EXPECT_EQ(hues, englishHues);
  }
  EXPECT_EQ(templateGroups(Language::de)[3].name, "Priorität");
  EXPECT_EQ(templateGroups(Language::de)[0].templates[0].name, "Offen");

  // A template whose name exists (trimmed, any case) is marked.
  const Json view =
      tagManagerView(normaliseTagSettings(Json::parse(R"({"tags": [{"id": "x", "name": " OFFEN "}]})")),
                     I18n{Language::de}, {}, exists);
  EXPECT_TRUE(view["templates"][0]["items"][0]["exists"].get<bool>());
  EXPECT_FALSE(view["templates"][0]["items"][1]["exists"].get<bool>());
}

} // namespace
} // namespace tallyhour::tagging
