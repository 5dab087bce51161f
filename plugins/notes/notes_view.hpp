#pragma once

#include "core/i18n/i18n.hpp"
#include "core/json/json.hpp"
#include "core/model/model.hpp"
#include "core/search/search_suggest.hpp"
#include "plugins/notes/note_records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the notes panel draws: its list, the rendering of a body, and its search box.
namespace tallyhour::notes {

// The editor's content of the note being edited, saved or not.
struct NoteDraft {
  std::string id;
  std::string title;
  std::string body;
  std::optional<std::string> projectId;
};

// Reads a draft the page sends (`id`, `title`, `body`, `projectId`); nothing without an id.
std::optional<NoteDraft> noteDraftOf(const Json& draft);

// The list, newest change first, with the edited note's row as the editor holds it: display title,
// excerpt, change time and project. Beside it the projects a note can be assigned to (the ones not
// archived, and the edited note's own) and, for the edited note, its display title and whether it
// is blank both as stored and in the editor (then it goes without asking).
Json notesListView(const std::vector<Note>& notes, const WorkspaceState& state, const I18n& i18n,
                   const std::optional<NoteDraft>& draft);

// The rendered body as the preview draws it, and whether there is anything to draw.
Json markupView(std::string_view body);

// The search box over the notes: display title, project name and body of each note, fuzzy, up to
// twelve results. The entries are prepared once and kept between keystrokes: they are brought up to
// date only when the workspace changed, and then only the notes whose place or content changed are
// prepared again.
class NotesSearch {
public:
  static constexpr std::size_t limit = 12;

  // Whether the entries are those of the workspace at `revision` (a number that changes with the
  // workspace and its language).
  bool isAt(std::int64_t revision) const { return revision_ == revision; }
  // Brings the entries up to `notes`, the notes of the workspace at `revision`.
  void refresh(const std::vector<Note>& notes, const WorkspaceState& state, const I18n& i18n,
               std::int64_t revision);
  // The results among the notes of the last refresh, best first, each with the id of its note.
  Json search(std::string_view query, const I18n& i18n) const;

private:
  struct Key {
    std::string id;
    std::int64_t updatedAt = 0;
    std::string title;
    std::string context;

    bool operator==(const Key&) const = default;
  };

  std::vector<Key> keys_;
  std::optional<SearchSuggest> suggest_;
  std::optional<std::int64_t> revision_;
};

} // namespace tallyhour::notes
