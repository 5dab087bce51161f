/*
 * Tests how stored tagging data is read. It checks hue normalisation, the repair of tags,
 * assignments and filter ids in normaliseTagSettings, the toJson round trip and inTagOrder.
 * Settings from a newer schema are read with the same rules but marked read-only. Any non-object
 * input gives empty, writable settings at the current version, 2.
 */
#include "plugins/tagging/tag_settings.hpp"

#include <gtest/gtest.h>

namespace tallyhour::tagging {
namespace {

TEST(TagHue, NumbersAndNumericTextsTurnIntoWholeDegrees)
{
  // Hues are rounded to whole degrees and wrapped into 0–359: 359.6 rounds to 360 and wraps to 0,
  // and -30 becomes 330. Numeric text is trimmed and may carry "+". Anything unparseable,
  // non-numeric or beyond a double, like "1e400", gives the default 210.
  const std::vector<std::pair<Json, int>> cases = {
      {Json(-30), 330},        {Json("abc"), 210}, {Json(359.6), 0},     {Json("1e400"), 210},
      {Json(720.4), 0},        {Json(" 45 "), 45}, {Json("-0.4"), 0},    {Json(""), 210},
      {Json("  "), 210},       {Json(true), 210},  {Json(nullptr), 210}, {Json(1e300), 0},
      {Json("12px"), 210},     {Json(-359.6), 0},  {Json(180), 180},     {Json("+90"), 90},
      {Json::array({1}), 210},
  };
  for (const auto& [stored, hue] : cases)
    EXPECT_EQ(normaliseHue(stored), hue) << stored;
}

TEST(TagSettingsNormalisation, BringsEveryPartIntoShapeAndKeepsUnknownFields)
{
  // Here a tag id " a " is trimmed. A blank id, a non-object and a second "a" are dropped. The bad
  // fields of b fall back to "", 210, order 0 and not archived, and createdAt "17" becomes 17
  // while 1.9 becomes 1. The unknown tag field "icon" and the top-level "theme" are kept.
  const auto settings = normaliseTagSettings(Json::parse(R"({
    "schemaVersion": 1,
    "theme": "dark",
    "tags": [
      {"id": " a ", "name": "Client", "hue": -30, "order": 2, "createdAt": "17", "updatedAt": "x", "icon": "star"},
      {"id": "  ", "name": "blank id"},
      "not a tag",
      {"id": "b", "name": 5, "hue": "abc", "order": "first", "archived": "yes"},
      {"id": "a", "name": "second a"},
      {"id": "c", "name": "Archived", "archived": true, "createdAt": 1.9}
    ],
    "assignments": {" e1 ": ["a", " b", "a", "", 7], "e2": "c", "  ": ["a"], "e3": [], "e4": ["zz"]},
    "filterTagIds": ["b", "zz", " b ", "a"]
  })"));
  EXPECT_TRUE(settings.writable);
  EXPECT_EQ(settings.foundVersion, 1);
  ASSERT_EQ(settings.tags.size(), 3U);
  const Tag& a = settings.tags[0];
  EXPECT_EQ(a.id, "a");
  EXPECT_EQ(a.name, "Client");
  EXPECT_EQ(a.hue, 330);
  EXPECT_EQ(a.order, 2);
  EXPECT_EQ(a.createdAt, 17);
  EXPECT_EQ(a.updatedAt, 0);
  EXPECT_EQ(a.extra, Json({{"icon", "star"}}));
  const Tag& b = settings.tags[1];
  EXPECT_EQ(b.name, "");
  EXPECT_EQ(b.hue, 210);
  EXPECT_EQ(b.order, 0);
  EXPECT_FALSE(b.archived);
  EXPECT_TRUE(settings.tags[2].archived);
  EXPECT_EQ(settings.tags[2].createdAt, 1);

  // Entry ids and tag ids are trimmed, repeats, blanks and non-strings are dropped, and a single
  // string becomes a one-item list. A blank key and an empty list disappear. The filter keeps
  // known ids only, once each: "zz" and " b " go.
  const Assignments expected = {{"e1", {"a", "b"}}, {"e2", {"c"}}, {"e4", {"zz"}}};
  EXPECT_EQ(settings.assignments, expected); // unknown tag ids stay stored
  EXPECT_EQ(settings.filterTagIds, (std::vector<std::string>{"b", "a"}));

  // Writing stamps the current schema 2 over the stored 1, and reading the written form back gives
  // the same JSON.
  const Json written = toJson(settings);
  EXPECT_EQ(written["schemaVersion"], 2);
  EXPECT_EQ(written["theme"], "dark");
  EXPECT_EQ(written["tags"][0]["icon"], "star");
  EXPECT_EQ(toJson(normaliseTagSettings(written)), written);
}

TEST(TagSettingsNormalisation, DataOfANewerSchemaIsReadTheSameWayButReadOnly)
{
  // A non-object assignments value reads as none, and the non-object tag 17 is dropped, as at
  // version 2.
  const auto settings = normaliseTagSettings(Json::parse(R"({
    "schemaVersion": 3, "tags": [{"id": "a", "name": "A", "hue": "abc"}, 17], "assignments": [1, 2],
    "filterTagIds": ["a"]})"));
  EXPECT_FALSE(settings.writable);
  EXPECT_EQ(settings.foundVersion, 3);
  ASSERT_EQ(settings.tags.size(), 1U);
  EXPECT_EQ(settings.tags[0].hue, 210);
  EXPECT_TRUE(settings.assignments.empty());
  EXPECT_EQ(settings.filterTagIds, std::vector<std::string>{"a"});
}

TEST(TagSettingsNormalisation, AnythingButAnObjectIsEmptySettings)
{
  // A missing schemaVersion reads as the current 2, so even an empty object is writable.
  for (const Json& stored :
       {Json(nullptr), Json::array(), Json("x"), Json::object(), Json({{"tags", "x"}})}) {
    const auto settings = normaliseTagSettings(stored);
    EXPECT_TRUE(settings.tags.empty()) << stored;
    EXPECT_TRUE(settings.writable) << stored;
    EXPECT_EQ(settings.foundVersion, 2) << stored;
  }
}

TEST(TagOrder, ByOrderThenCreationThenId)
{
  // Tags sort by order, then createdAt, then id. b (1, 2) comes before c and d (1, 5), and c
  // precedes d by id. Archived x has order 0 and leads. Passing false leaves archived tags out, so
  // 4 remain.
  const auto settings = normaliseTagSettings(Json::parse(R"({"tags": [
    {"id": "d", "order": 1, "createdAt": 5}, {"id": "c", "order": 1, "createdAt": 5},
    {"id": "b", "order": 1, "createdAt": 2}, {"id": "a", "order": 3}, {"id": "x", "order": 0, "archived": true}]})"));
  std::vector<std::string> ids;
  for (const Tag* tag : inTagOrder(settings))
    ids.push_back(tag->id);
  EXPECT_EQ(ids, (std::vector<std::string>{"x", "b", "c", "d", "a"}));
  EXPECT_EQ(inTagOrder(settings, false).size(), 4U);
}

} // namespace
} // namespace tallyhour::tagging
