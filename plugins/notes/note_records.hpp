#pragma once

#include "core/base/clock.hpp"
#include "core/base/error.hpp"
#include "core/json/json.hpp"

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// Note records in the plugin's data collection `notes`, and the operations on them.
namespace tallyhour::notes {

inline constexpr std::string_view pluginId = "tallyhour.notes";
inline constexpr std::string_view collectionName = "notes";
inline constexpr std::size_t maxTitleLength = 200;
inline constexpr std::size_t maxBodyLength = 50'000;

struct Note {
  std::string id;
  std::string title;
  std::string body;
  std::optional<std::string> projectId;
  std::int64_t createdAt = 0;
  std::int64_t updatedAt = 0;

  bool operator==(const Note&) const = default;
};

Json toJson(const Note& note);

// A note with nothing in it: title and body blank after trimming.
bool isBlankNote(std::string_view title, std::string_view body);

// The notes of a stored collection, newest change first. Records that are not objects or have no
// non-empty string id are left out; every other field is brought into shape (texts cut, a missing
// time taken from `now` or from the creation).
std::vector<Note> normaliseNotes(const Json& records, std::int64_t now);

// The plugin-data collection the notes live in; the plugin framework gives the real one.
class NoteCollection {
public:
  virtual ~NoteCollection() = default;
  [[nodiscard]] virtual Result<Json> read() const = 0;
  [[nodiscard]] virtual Result<void> put(const Json& record) = 0;
  [[nodiscard]] virtual Result<void> remove(std::string_view id) = 0;
};

// What an edit changes; an absent field stays as it is. An empty project means none.
struct NoteChange {
  std::optional<std::string> title;
  std::optional<std::string> body;
  std::optional<std::optional<std::string>> projectId;
};

class NoteRecords {
public:
  NoteRecords(NoteCollection& collection, const Clock& clock);

  [[nodiscard]] Result<std::vector<Note>> list() const;

  // A new empty note of the project (or of none), created and changed now.
  [[nodiscard]] Result<Note> create(std::optional<std::string> projectId);

  // Merges the change into the stored note and writes it, changed now, only when its title, body or
  // project differ; the note as it is afterwards, or nothing for an unknown id.
  [[nodiscard]] Result<std::optional<Note>> update(std::string_view id, const NoteChange& change);

  [[nodiscard]] Result<void> remove(std::string_view id);

  // Removes the note if it is blank, as closing a note does; whether it was removed.
  [[nodiscard]] Result<bool> removeIfBlank(std::string_view id);

private:
  std::string nextId();

  NoteCollection& collection_;
  const Clock& clock_;
  std::mt19937 random_;
};

} // namespace tallyhour::notes
