/*
 * Turns the loose JSON records of the notes collection into Note values and writes them back.
 * Reading goes through normaliseNotes, which skips records without a usable id and fills or cuts
 * every field through the helpers here. NoteRecords joins that with a NoteCollection for storage
 * and a Clock for times. Each change reads the whole collection, finds the record by id and writes
 * that one record back, so nothing is cached between calls.
 */
#include "plugins/notes/note_records.hpp"

#include "core/base/text.hpp"

#include <algorithm>
#include <cmath>

namespace tallyhour::notes {
namespace {

// A missing or non-string field becomes the empty text, and a string is cut to `length`
// characters.
std::string cutText(const Json& record, std::string_view key, std::size_t length)
{
  const auto found = record.find(key);
  if (found == record.end() || !found->is_string())
    return {};
  return firstCharacters(found->get<std::string>(), length);
}

// An empty or non-string project id means no project, so a note never holds an empty one.
std::optional<std::string> projectOf(const Json& value)
{
  if (!value.is_string() || value.get_ref<const std::string&>().empty())
    return std::nullopt;
  return value.get<std::string>();
}

std::optional<std::string> projectOf(const Json& record, std::string_view key)
{
  const auto found = record.find(key);
  return found == record.end() ? std::nullopt : projectOf(*found);
}

// A time in ms when the field is a number a date can hold (JavaScript's range of ±8.64e15 ms).
std::optional<std::int64_t> timeOf(const Json& record, std::string_view key)
{
  constexpr double maxTime = 8.64e15;
  const auto found = record.find(key);
  if (found == record.end() || !found->is_number())
    return std::nullopt;
  // Values the Json holds as signed integers are clamped exactly. Unsigned and floating values
  // take the double path below, so 1.5 becomes 2 and an unsigned 1e19 becomes 8.64e15.
  if (found->is_number_integer() && !found->is_number_unsigned())
    return std::clamp<std::int64_t>(found->get<std::int64_t>(), -8'640'000'000'000'000,
                                    8'640'000'000'000'000);
  const double value = found->get<double>();
  return static_cast<std::int64_t>(std::llround(std::clamp(value, -maxTime, maxTime)));
}

// `at("id")` expects an id, so callers check hasId first. A missing creation time takes `now` and
// a missing change time takes the creation time, so a record with neither gets both equal to
// `now`.
Note noteOf(const Json& record, std::int64_t now)
{
  Note note{.id = record.at("id").get<std::string>(),
            .title = cutText(record, "title", maxTitleLength),
            .body = cutText(record, "body", maxBodyLength),
            .projectId = projectOf(record, "projectId")};
  note.createdAt = timeOf(record, "createdAt").value_or(now);
  note.updatedAt = timeOf(record, "updatedAt").value_or(note.createdAt);
  return note;
}

bool hasId(const Json& record)
{
  if (!record.is_object())
    return false;
  const auto id = record.find("id");
  return id != record.end() && id->is_string() && !id->get_ref<const std::string&>().empty();
}

// The pointer points into `records`, so it is valid only while the caller keeps that Json alive,
// as update and removeIfBlank do with their local copy. The first record with the id wins.
const Json* storedRecord(const Json& records, std::string_view id)
{
  if (!records.is_array())
    return nullptr;
  const auto stored = std::find_if(records.begin(), records.end(),
                                   [&](const Json& record) { return hasId(record) && record["id"] == id; });
  return stored == records.end() ? nullptr : &*stored;
}

} // namespace

Json toJson(const Note& note)
{
  return Json{{"id", note.id},
              {"title", note.title},
              {"body", note.body},
              {"projectId", note.projectId ? Json(*note.projectId) : Json(nullptr)},
              {"createdAt", note.createdAt},
              {"updatedAt", note.updatedAt}};
}

bool isBlankNote(std::string_view title, std::string_view body)
{
  return trim(title).empty() && trim(body).empty();
}

std::vector<Note> normaliseNotes(const Json& records, std::int64_t now)
{
  std::vector<Note> notes;
  if (!records.is_array())
    return notes;
  for (const Json& record : records) {
    if (hasId(record))
      notes.push_back(noteOf(record, now));
  }
  // stable_sort keeps the stored order among notes with the same change time.
  std::stable_sort(notes.begin(), notes.end(),
                   [](const Note& a, const Note& b) { return a.updatedAt > b.updatedAt; });
  return notes;
}

NoteRecords::NoteRecords(NoteCollection& collection, const Clock& clock)
    : collection_(collection), clock_(clock), random_(std::random_device{}())
{
}

// Eight hex digits of 32 random bits, highest first: bits 0x1a2b3c4d give "1a2b3c4d", so an id
// reads "note-<now>-1a2b3c4d".
std::string NoteRecords::nextId()
{
  static constexpr char hex[] = "0123456789abcdef";
  const std::uint32_t bits = random_();
  std::string digits(8, '0');
  for (std::size_t digit = 0; digit < digits.size(); ++digit)
    digits[digit] = hex[(bits >> (28 - 4 * digit)) & 0xF];
  return "note-" + std::to_string(clock_.now()) + "-" + digits;
}

Result<std::vector<Note>> NoteRecords::list() const
{
  return normaliseNotes(TRY(collection_.read()), clock_.now());
}

Result<Note> NoteRecords::create(std::optional<std::string> projectId)
{
  const std::int64_t now = clock_.now();
  // An empty project id is stored as none, the same way projectOf reads it.
  Note note{.id = nextId(),
            .projectId = projectId && !projectId->empty() ? std::move(projectId) : std::nullopt,
            .createdAt = now,
            .updatedAt = now};
  TRY(collection_.put(toJson(note)));
  return note;
}

Result<std::optional<Note>> NoteRecords::update(std::string_view id, const NoteChange& change)
{
  const Json records = TRY(collection_.read());
  const Json* stored = storedRecord(records, id);
  if (!stored)
    return std::optional<Note>{};
  // The stored note is normalised the same way list does it, so the comparison below is against
  // what the list shows.
  const Note before = noteOf(*stored, clock_.now());
  Note after = before;
  if (change.title)
    after.title = firstCharacters(*change.title, maxTitleLength);
  if (change.body)
    after.body = firstCharacters(*change.body, maxBodyLength);
  if (change.projectId)
    after.projectId = *change.projectId && !(*change.projectId)->empty() ? *change.projectId : std::nullopt;
  // When nothing differs, the stored note is returned and nothing is written, so its change time
  // stays.
  if (after.title == before.title && after.body == before.body && after.projectId == before.projectId)
    return std::optional<Note>{before};
  after.updatedAt = clock_.now();
  // Fields the notes do not know (written by a later version) stay in the record.
  Json record = *stored;
  // toJson(after) supplies every Note field, so each known key is overwritten with the normalised
  // value.
  record.update(toJson(after));
  TRY(collection_.put(record));
  return std::optional<Note>{std::move(after)};
}

Result<void> NoteRecords::remove(std::string_view id)
{
  return collection_.remove(id);
}

Result<bool> NoteRecords::removeIfBlank(std::string_view id)
{
  const Json records = TRY(collection_.read());
  const Json* stored = storedRecord(records, id);
  if (!stored)
    return false;
  // Blankness is judged on the stored title and body, not on any unsaved editor text.
  const Note note = noteOf(*stored, clock_.now());
  if (!isBlankNote(note.title, note.body))
    return false;
  TRY(collection_.remove(id));
  return true;
}

} // namespace tallyhour::notes
