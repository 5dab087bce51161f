/*
 * Tests the tag write operations on a TagSettings value. Each operation changes the settings in
 * place and notes what it changed in a TagChange (tags, filter, entries). Operations that set
 * times take a millisecond timestamp. Each returns a Result whose error code the tests compare as
 * text. A refused write leaves the settings equal to what they were, and settings with a newer
 * schema refuse every write.
 */
#include "plugins/tagging/tag_operations.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallyhour::tagging {
namespace {

using Ids = std::vector<std::string>;
// A fixed millisecond timestamp; created ids derive from it, e.g. "tag-1700000000000".
constexpr std::int64_t now = 1'700'000'000'000;

// Tags A, B (archived) and C (archived), entry e1 carrying [B].
TagSettings sample()
{
  // C's name has a trailing space, and archived tags still count for name checks.
  return normaliseTagSettings(Json::parse(R"({"schemaVersion": 2, "tags": [
    {"id": "A", "name": "Alpha", "order": 0}, {"id": "B", "name": "Beta", "archived": true, "order": 1},
    {"id": "C", "name": "client ", "archived": true, "order": 2}],
    "assignments": {"e1": ["B"]}, "filterTagIds": []})"));
}

// Turns success into "ok", so outcomes and error codes compare as one string.
template <class T> std::string refusal(const Result<T>& result)
{
  return result ? std::string("ok") : result.error().code;
}

TEST(TagNames, TheNameCheckOfCreateAndRename)
{
  const std::string sixty(60, 'x');
  std::string sixtyUmlauts;
  for (int i = 0; i < 60; ++i)
    sixtyUmlauts += "Ä";
  // "Client" collides with "client " after trimming and case folding. 60 'Ä' pass just as 60 'x'
  // do, so the 60 limit counts characters, not bytes.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Client", "name-duplicate"}, // "client " exists, archived
      {"  ", "name-required"},
      {sixty, "ok"},
      {sixty + "x", "name-too-long"},
      {sixtyUmlauts, "ok"},
      {sixtyUmlauts + "Ä", "name-too-long"},
      {" ALPHA", "name-duplicate"},
  };
  for (const auto& [name, expected] : cases) {
    TagSettings settings = sample();
    TagChange change;
    const auto created = createTag(settings, {.name = name}, now, change);
    EXPECT_EQ(created ? std::string("ok") : created.error().code, expected) << name;
    // change.tags is set only when a tag was created, and a refused create leaves the settings as
    // sample() made them.
    EXPECT_EQ(change.tags, created.has_value()) << name;
    if (!created)
      EXPECT_EQ(settings, sample()) << name;
  }

  TagSettings german = normaliseTagSettings(Json::parse(R"({"tags": [{"id": "x", "name": "büro"}]})"));
  TagChange change;
  // Case folding covers umlauts: "BÜRO" collides with "büro".
  EXPECT_EQ(createTag(german, {.name = "BÜRO"}, now, change).error().code, "name-duplicate");
  // A rename is not refused for clashing with the tag's own name, and the stored name takes the
  // trimmed new spelling.
  EXPECT_EQ(refusal(updateTag(german, "x", std::string(" BÜRO "), std::nullopt, now, change)), "ok");
  EXPECT_EQ(german.tags[0].name, "BÜRO"); // its own name does not count against it
}

TEST(TagCreation, IdsOrderHueAndTimes)
{
  TagSettings settings = sample();
  TagChange change;
  // Ids made with the same timestamp get suffixes -1, -2. A hue of -30 wraps to 330, and a missing
  // hue defaults to 210. Order continues after the highest existing order (2), so the new tags get
  // 3 and 4.
  const auto first = createTag(settings, {.name = " New ", .hue = Json(-30)}, now, change);
  const auto second = createTag(settings, {.name = "Other"}, now, change);
  const auto third = createTag(settings, {.name = "Third"}, now, change);
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->id, "tag-1700000000000");
  EXPECT_EQ(second->id, "tag-1700000000000-1");
  EXPECT_EQ(third->id, "tag-1700000000000-2");
  EXPECT_EQ(first->name, "New");
  EXPECT_EQ(first->hue, 330);
  EXPECT_EQ(second->hue, 210);
  EXPECT_EQ(first->order, 3);
  EXPECT_EQ(second->order, 4);
  EXPECT_EQ(first->createdAt, now);
  EXPECT_EQ(first->updatedAt, now);
  EXPECT_FALSE(first->archived);

  // A given id is trimmed. Reusing it is refused with the name-duplicate code, even though the
  // name "Again" is new.
  const auto given = createTag(settings, {.name = "Given", .id = " mine "}, now, change);
  ASSERT_TRUE(given);
  EXPECT_EQ(given->id, "mine");
  EXPECT_EQ(createTag(settings, {.name = "Again", .id = "mine"}, now, change).error().code, "name-duplicate");

  TagSettings empty;
  EXPECT_EQ(createTag(empty, {.name = "First"}, now, change)->order, 0);
}

TEST(TagCreation, SeveralSkipExistingNamesAndAnyOtherRefusalCreatesNone)
{
  TagSettings settings = sample();
  TagChange change;
  // "alpha" matches the existing Alpha, and "open" matches "Open" created earlier in the same
  // batch. Both are skipped and reported under their given names, while the others take sequential
  // ids.
  const std::vector<NewTag> templates = {
      {.name = "Open", .hue = 210}, {.name = "alpha"}, {.name = "Done", .hue = 120}, {.name = "open"}};
  const auto created = createTags(settings, templates, now, change);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->created, (Ids{"tag-1700000000000", "tag-1700000000000-1"}));
  EXPECT_EQ(created->skipped, (Ids{"alpha", "open"}));
  EXPECT_EQ(settings.tags.back().hue, 120);

  const TagSettings before = settings;
  // One blank name refuses the whole batch, so "Fine" is not created either.
  const std::vector<NewTag> broken = {{.name = "Fine"}, {.name = " "}};
  EXPECT_EQ(createTags(settings, broken, now, change).error().code, "name-required");
  EXPECT_EQ(settings, before);
}

TEST(TagArchive, LeavesTheFilterAndRestoreDoesNotPutItBack)
{
  TagSettings settings = sample();
  TagChange change;
  ASSERT_TRUE(setArchived(settings, "B", false, now, change));
  ASSERT_TRUE(setFilterTagIds(settings, Ids{"A", "B"}, change));
  // Cleared so that change.filter can only come from the archive call.
  change = {};
  ASSERT_TRUE(setArchived(settings, "B", true, now + 5, change));
  EXPECT_TRUE(change.filter);
  EXPECT_EQ(settings.filterTagIds, Ids{"A"});
  EXPECT_EQ(settings.find("B")->updatedAt, now + 5);
  ASSERT_TRUE(setArchived(settings, "B", false, now, change));
  EXPECT_EQ(settings.filterTagIds, Ids{"A"});
  EXPECT_FALSE(settings.find("B")->archived);
  EXPECT_EQ(refusal(setArchived(settings, "nope", true, now, change)), "unknown-tag");
}

TEST(TagRename, ChangesNameOrHueAndRefusesLikeCreate)
{
  TagSettings settings = sample();
  TagChange change;
  // A has no stored hue, so it holds the default 210. " Alpha" trims to its current name, and 570
  // wraps to 210, so nothing changes and nothing is flagged.
  EXPECT_EQ(refusal(updateTag(settings, "A", std::string(" Alpha"), Json(570), now, change)), "ok");
  EXPECT_FALSE(change.any()); // the same name and hue
  // A numeric string is accepted as a hue: "-30" becomes 330, and updatedAt moves to the call's
  // time.
  EXPECT_EQ(refusal(updateTag(settings, "A", std::nullopt, Json("-30"), now + 1, change)), "ok");
  EXPECT_EQ(settings.find("A")->hue, 330);
  EXPECT_EQ(settings.find("A")->updatedAt, now + 1);
  // Renaming onto archived Beta is refused, and an unknown id is refused; after both, A keeps its
  // name.
  EXPECT_EQ(refusal(updateTag(settings, "A", std::string("Beta"), std::nullopt, now, change)),
            "name-duplicate");
  EXPECT_EQ(refusal(updateTag(settings, "Z", std::string("Zed"), std::nullopt, now, change)), "unknown-tag");
  EXPECT_EQ(settings.find("A")->name, "Alpha");
}

TEST(EntryTags, SetAddAndRemove)
{
  struct Case {
    const char* what;
    Ids tagIds;
    std::string expected;
    Ids carried; // e1 afterwards
  };
  // An archived tag may stay where it is already carried but cannot be newly added. " A" is
  // trimmed and dropped as a repeat, and an empty list removes the entry's key.
  const std::vector<Case> cases = {
      {"carried archived tag stays", {"A", "B"}, "ok", {"A", "B"}},
      {"archived tag not carried", {"A", "C"}, "archived-tag", {"B"}},
      {"unknown tag", {"A", "Q"}, "unknown-tag", {"B"}},
      {"repeats are dropped", {"A", " A", "B"}, "ok", {"A", "B"}},
      {"empty list removes", {}, "ok", {}},
  };
  for (const auto& c : cases) {
    TagSettings settings = sample();
    TagChange change;
    EXPECT_EQ(refusal(setEntryTags(settings, "e1", c.tagIds, change)), c.expected) << c.what;
    // An entry without a key counts as carrying no tags.
    EXPECT_EQ(settings.assignments.contains("e1") ? settings.assignments.at("e1") : Ids{}, c.carried)
        << c.what;
  }

  TagSettings settings = sample();
  TagChange change;
  ASSERT_TRUE(setEntryTags(settings, "e1", Ids{"B"}, change));
  // A blank entry id is ignored without a refusal.
  ASSERT_TRUE(setEntryTags(settings, "  ", Ids{"A"}, change));
  EXPECT_FALSE(change.any()); // the same list, and a blank entry

  // A is appended after B on e1. The duplicate e2 and the blank id are ignored, and change.entries
  // names each touched entry once.
  ASSERT_TRUE(addEntryTag(settings, Ids{"e1", "e2", "e2", " "}, "A", change));
  EXPECT_EQ(settings.assignments.at("e1"), (Ids{"B", "A"}));
  EXPECT_EQ(settings.assignments.at("e2"), Ids{"A"});
  EXPECT_EQ(change.entries, (Ids{"e1", "e2"}));
  EXPECT_EQ(refusal(addEntryTag(settings, Ids{"e3"}, "B", change)), "archived-tag");
  EXPECT_EQ(refusal(addEntryTag(settings, Ids{"e3"}, "Q", change)), "unknown-tag");

  change = {};
  // e9 carries nothing and is not reported. e2 loses its only tag, so its key is removed, and
  // nullopt strips every tag from e1.
  ASSERT_TRUE(removeEntryTag(settings, Ids{"e1", "e2", "e9"}, std::string("A"), change));
  EXPECT_EQ(settings.assignments.at("e1"), Ids{"B"});
  EXPECT_FALSE(settings.assignments.contains("e2"));
  EXPECT_EQ(change.entries, (Ids{"e1", "e2"}));
  ASSERT_TRUE(removeEntryTag(settings, Ids{"e1"}, std::nullopt, change));
  EXPECT_TRUE(settings.assignments.empty());
}

TEST(TagFilter, OnlyExistingActiveTagsAndTheSameListChangesNothing)
{
  TagSettings settings = sample();
  TagChange change;
  // Refused filters flag nothing. Repeated ids collapse to one, and setting the same list again
  // flags no change.
  EXPECT_EQ(refusal(setFilterTagIds(settings, Ids{"A", "B"}, change)), "archived-tag");
  EXPECT_EQ(refusal(setFilterTagIds(settings, Ids{"Q"}, change)), "unknown-tag");
  EXPECT_FALSE(change.any());
  ASSERT_TRUE(setFilterTagIds(settings, Ids{"A", "A"}, change));
  EXPECT_EQ(settings.filterTagIds, Ids{"A"});
  change = {};
  ASSERT_TRUE(setFilterTagIds(settings, Ids{"A"}, change));
  EXPECT_FALSE(change.any());
}

TEST(ReadOnlyTags, EveryWriteRefusesWithTheSchemaCode)
{
  TagSettings settings =
      normaliseTagSettings(Json::parse(R"({"schemaVersion": 3, "tags": [{"id": "A", "name": "A"}]})"));
  const TagSettings before = settings;
  TagChange change;
  EXPECT_EQ(refusal(createTag(settings, {.name = "New"}, now, change)), "unsupported-schema-version");
  EXPECT_EQ(refusal(createTags(settings, std::vector<NewTag>{{.name = "New"}}, now, change)),
            "unsupported-schema-version");
  // The writes run in order while the vector is built, and each must be refused without touching
  // the settings or the change.
  const std::vector<Result<void>> writes = {
      updateTag(settings, "A", std::string("B"), std::nullopt, now, change),
      setArchived(settings, "A", true, now, change),
      setEntryTags(settings, "e1", Ids{"A"}, change),
      addEntryTag(settings, Ids{"e1"}, "A", change),
      removeEntryTag(settings, Ids{"e1"}, std::nullopt, change),
      setFilterTagIds(settings, Ids{"A"}, change),
  };
  for (const auto& write : writes)
    EXPECT_EQ(refusal(write), "unsupported-schema-version");
  EXPECT_EQ(settings, before);
  EXPECT_FALSE(change.any());
}

TEST(TagUsage, CountsOnlyEntriesThatExist)
{
  TagSettings settings = sample();
  // "gone" does not exist and adds nothing. Q is not a known tag, so it gets no count. C is known
  // but unused, so it is still present with 0.
  settings.assignments = {{"e1", {"A", "B"}}, {"e2", {"A", "Q"}}, {"gone", {"A"}}};
  const auto counts = usageCounts(settings, [](std::string_view id) { return id != "gone"; });
  EXPECT_EQ(counts.at("A"), 2);
  EXPECT_EQ(counts.at("B"), 1);
  EXPECT_EQ(counts.at("C"), 0);
  EXPECT_FALSE(counts.contains("Q"));
}

} // namespace
} // namespace tallyhour::tagging
