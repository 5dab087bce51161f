/*
 * Tests normaliseNotes and NoteRecords against MemoryCollection, an in-memory NoteCollection that
 * keeps records in a JSON array, counts writes and can be made to fail every call. normaliseNotes
 * turns raw records into Note values: it drops records without a usable id, replaces badly typed
 * fields and sorts the rest newest first. NoteRecords uses a collection and a clock to create,
 * update, list and remove notes. The tests check which records survive, how texts are cut, that an
 * update writes only on a real change and keeps fields it does not know, that blank notes are
 * removed on request, and that storage errors reach the caller.
 */
#include "plugins/notes/note_records.hpp"

#include "fixed_clock.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace tallyhour::notes {
namespace {

// The plugin-data collection as a plain array, with a way to make the next call fail.
class MemoryCollection final : public NoteCollection {
public:
  // Stored records in insertion order; tests seed it directly to bypass create.
  Json records = Json::array();
  // Counts successful writes, so a test can tell an update that changed nothing from a real one.
  int puts = 0;
  // When set, read, put and remove each return storageFailed before touching records.
  bool failing = false;

  Result<Json> read() const override
  {
    if (failing)
      return fail("storageFailed");
    return records;
  }
  Result<void> put(const Json& record) override
  {
    if (failing)
      return fail("storageFailed");
    ++puts;
    // Replaces the first stored object with the same id, so put acts as an upsert; the is_object
    // check keeps value() off non-object entries.
    for (Json& stored : records) {
      if (stored.is_object() && stored.value("id", Json()) == record.at("id")) {
        stored = record;
        return {};
      }
    }
    // With no match, the record is appended.
    records.push_back(record);
    return {};
  }
  Result<void> remove(std::string_view id) override
  {
    if (failing)
      return fail("storageFailed");
    // Erases every record with the given id; an unknown id leaves the array unchanged.
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&](const Json& record) { return record.value("id", Json()) == id; }),
                  records.end());
    return {};
  }
};

// Fixed current time for the clock; create stamps it into ids and timestamps.
constexpr std::int64_t now = 1'767'225'600'000;

TEST(NoteRecords, NormalisationKeepsNotesWithIdsInShapeNewestFirst)
{
  // Of ten entries, only four are objects with a non-empty string id, and only those four survive.
  const Json records = Json::parse(R"([
    {"id": "note-1-aaaaaaaa", "title": "Old", "body": "b", "projectId": "p1", "createdAt": 100, "updatedAt": 200},
    "not an object", 42, null,
    {"title": "no id"}, {"id": 7, "title": "number id"}, {"id": "", "title": "empty id"},
    {"id": "note-2", "title": 5, "body": ["x"], "projectId": "", "createdAt": "soon", "updatedAt": null},
    {"id": "note-3", "createdAt": 300.6},
    {"id": "note-4", "projectId": 12, "createdAt": 50, "updatedAt": 250}
  ])");
  const std::vector<Note> notes = normaliseNotes(records, now);
  ASSERT_EQ(notes.size(), 4U);
  // Sorted by updatedAt descending: now, 301, 250, 200. note-2 has no usable timestamps, so both
  // fall back to now. Its badly typed title and body and its empty projectId become defaults.
  EXPECT_EQ(notes[0], (Note{.id = "note-2", .createdAt = now, .updatedAt = now}));
  // 300.6 is rounded to 301, and the missing updatedAt takes the createdAt value.
  EXPECT_EQ(notes[1], (Note{.id = "note-3", .createdAt = 301, .updatedAt = 301}));
  // A numeric projectId is dropped.
  EXPECT_EQ(notes[2], (Note{.id = "note-4", .createdAt = 50, .updatedAt = 250}));
  EXPECT_EQ(notes[3], (Note{.id = "note-1-aaaaaaaa",
                            .title = "Old",
                            .body = "b",
                            .projectId = "p1",
                            .createdAt = 100,
                            .updatedAt = 200}));
  // A non-array input gives no notes.
  EXPECT_TRUE(normaliseNotes(Json::object(), now).empty());
}

TEST(NoteRecords, TextsAreCutByCharacters)
{
  std::string longTitle;
  for (int i = 0; i < 250; ++i)
    longTitle += "é";
  const Json records = Json::array({{{"id", "n"}, {"title", longTitle}, {"body", std::string(60'000, 'b')}}});
  const Note note = normaliseNotes(records, now).at(0);
  // The cut counts characters, not bytes: 250 "é" are cut to 200, which take 400 bytes.
  EXPECT_EQ(note.title.size(), 400U); // 200 two-byte characters
  EXPECT_EQ(note.body.size(), maxBodyLength);
}

TEST(NoteRecords, CreateUpdateAndRemove)
{
  MemoryCollection collection;
  testing::FixedClock clock(now);
  NoteRecords notes(collection, clock);

  const Note created = *notes.create("p1");
  // The id is "note-", the clock time and eight lowercase hex digits.
  EXPECT_TRUE(std::regex_match(created.id, std::regex("note-1767225600000-[0-9a-f]{8}"))) << created.id;
  EXPECT_EQ(created, (Note{.id = created.id, .projectId = "p1", .createdAt = now, .updatedAt = now}));
  const Note unassigned = *notes.create(std::nullopt);
  EXPECT_NE(unassigned.id, created.id);
  EXPECT_EQ(unassigned.projectId, std::nullopt);
  EXPECT_EQ(collection.records.size(), 2U);

  // Only a real change writes, stamped with the time of the change.
  clock.advance(1000);
  const int putsBefore = collection.puts;
  // Values equal to the stored ones change nothing: the note comes back as it was, and no put
  // happens.
  EXPECT_EQ(
      notes.update(created.id, {.title = "", .body = "", .projectId = std::optional<std::string>("p1")})
          ->value(),
      created);
  EXPECT_EQ(collection.puts, putsBefore);
  const Note edited = notes.update(created.id, {.body = "Text"})->value();
  EXPECT_EQ(edited.body, "Text");
  EXPECT_EQ(edited.projectId, "p1");
  // A real change restamps updatedAt with the advanced clock and keeps createdAt.
  EXPECT_EQ(edited.updatedAt, now + 1000);
  EXPECT_EQ(edited.createdAt, now);
  EXPECT_EQ(collection.puts, putsBefore + 1);

  clock.advance(1000);
  // A 300-character title is cut to maxTitleLength, and an empty projectId clears the project.
  const Note moved =
      notes.update(created.id, {.title = std::string(300, 't'), .projectId = std::optional<std::string>("")})
          ->value();
  EXPECT_EQ(moved.title, std::string(maxTitleLength, 't'));
  EXPECT_EQ(moved.projectId, std::nullopt);
  // list puts the note just edited first, since it has the latest updatedAt.
  EXPECT_EQ(notes.list()->front(), moved);

  // An unknown id is not an error: the result holds nullopt and nothing is written.
  EXPECT_EQ(*notes.update("note-unknown", {.title = "x"}), std::nullopt);
  EXPECT_EQ(collection.records.size(), 2U);

  ASSERT_TRUE(notes.remove(unassigned.id));
  ASSERT_EQ(notes.list()->size(), 1U);
  EXPECT_EQ(notes.list()->front().id, created.id);
}

TEST(NoteRecords, ClosingRemovesOnlyBlankNotes)
{
  MemoryCollection collection;
  collection.records = Json::parse(R"([
    {"id": "blank", "title": "  ", "body": "\n\t "},
    {"id": "titled", "title": "T", "body": ""},
    {"id": "written", "title": "", "body": " x "}
  ])");
  testing::FixedClock clock(now);
  NoteRecords notes(collection, clock);
  // removeIfBlank gives true only when it removed a note. A note is blank when its title and body
  // are both whitespace; an unknown id gives false.
  EXPECT_EQ(notes.removeIfBlank("titled"), false);
  EXPECT_EQ(notes.removeIfBlank("written"), false);
  EXPECT_EQ(notes.removeIfBlank("unknown"), false);
  EXPECT_EQ(notes.removeIfBlank("blank"), true);
  ASSERT_EQ(collection.records.size(), 2U);
  EXPECT_EQ(collection.records.at(0).at("id"), "titled");
  EXPECT_FALSE(isBlankNote(" ", "a"));
  // A no-break space counts as whitespace for blankness.
  EXPECT_TRUE(isBlankNote("\u00a0", " "));
}

TEST(NoteRecords, UpdateKeepsFieldsItDoesNotKnow)
{
  MemoryCollection collection;
  // The stored record carries an extra field and a string createdAt.
  collection.records = Json::parse(R"([{"id": "n1", "title": "T", "pinned": true, "createdAt": "bad"}])");
  testing::FixedClock clock(now);
  NoteRecords notes(collection, clock);
  // The whole record is written back: the extra field is kept, and createdAt is repaired to the
  // clock time.
  ASSERT_TRUE(notes.update("n1", {.body = "B"}));
  const Json& stored = collection.records.at(0);
  EXPECT_EQ(stored.at("pinned"), true);
  EXPECT_EQ(stored.at("body"), "B");
  EXPECT_EQ(stored.at("createdAt"), now);
  EXPECT_EQ(stored.at("updatedAt"), now);
}

TEST(NoteRecords, StorageFailuresArePassedOn)
{
  MemoryCollection collection;
  testing::FixedClock clock(now);
  NoteRecords notes(collection, clock);
  // From here on, every operation reports the collection's error code instead of a value.
  collection.failing = true;
  EXPECT_EQ(notes.create(std::nullopt).error().code, "storageFailed");
  EXPECT_EQ(notes.update("n", {.title = "x"}).error().code, "storageFailed");
  EXPECT_EQ(notes.remove("n").error().code, "storageFailed");
  EXPECT_EQ(notes.list().error().code, "storageFailed");
}

} // namespace
} // namespace tallyhour::notes
