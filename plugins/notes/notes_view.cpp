/*
 * Builds the JSON the notes panel draws: list rows with display titles, excerpts and projects, the
 * state of the edited note, the rendered body, and search results. notesListView lays an unsaved
 * draft over its stored note, so the row and the title follow the editor before anything is saved.
 * NotesSearch keeps one key per note, in list order, beside the SearchSuggest entries built from
 * them. refresh must run before search finds anything, and search maps result indexes back to note
 * ids through those keys.
 */
#include "plugins/notes/notes_view.hpp"

#include "core/base/text.hpp"
#include "plugins/notes/markup.hpp"
#include "plugins/notes/note_text.hpp"

#include <algorithm>

namespace tallyhour::notes {
namespace {

// A linear search by id. No project id, or an id not in the workspace, gives null, and the row
// then shows no project.
const Project* findProject(const WorkspaceState& state, const std::optional<std::string>& projectId)
{
  if (!projectId)
    return nullptr;
  const auto found = std::find_if(state.projects.begin(), state.projects.end(),
                                  [&](const Project& project) { return project.id == *projectId; });
  return found == state.projects.end() ? nullptr : &*found;
}

Json projectJson(const Project& project)
{
  return Json{{"id", project.id},
              {"name", project.name},
              {"color", project.color ? Json(*project.color) : Json(nullptr)}};
}

std::string projectName(const WorkspaceState& state, const std::optional<std::string>& projectId)
{
  const Project* project = findProject(state, projectId);
  return project ? project->name : std::string();
}

Json row(const Note& note, const WorkspaceState& state, const I18n& i18n)
{
  const Project* project = findProject(state, note.projectId);
  return Json{{"id", note.id},
              {"title", displayTitle(note.title, note.body, i18n)},
              {"excerpt", excerpt(note.title, note.body)},
              {"updatedAt", note.updatedAt},
              {"project", project ? projectJson(*project) : Json(nullptr)}};
}

std::optional<std::string> textMember(const Json& object, std::string_view key)
{
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string())
    return std::nullopt;
  return found->get<std::string>();
}

} // namespace

std::optional<NoteDraft> noteDraftOf(const Json& draft)
{
  const auto id = textMember(draft, "id");
  if (!id || id->empty())
    return std::nullopt;
  auto projectId = textMember(draft, "projectId");
  // An empty project id is read as none, and title and body are cut to the stored limits so the
  // draft has the same shape as a stored note.
  if (projectId && projectId->empty())
    projectId.reset();
  return NoteDraft{.id = *id,
                   .title = firstCharacters(textMember(draft, "title").value_or(""), maxTitleLength),
                   .body = firstCharacters(textMember(draft, "body").value_or(""), maxBodyLength),
                   .projectId = std::move(projectId)};
}

Json notesListView(const std::vector<Note>& notes, const WorkspaceState& state, const I18n& i18n,
                   const std::optional<NoteDraft>& draft)
{
  Json rows = Json::array();
  Json editing = nullptr;
  for (const Note& note : notes) {
    // A draft whose id matches no listed note changes nothing, and `editing` stays null.
    if (!draft || note.id != draft->id) {
      rows.push_back(row(note, state, i18n));
      continue;
    }
    Note edited = note;
    edited.title = draft->title;
    edited.body = draft->body;
    edited.projectId = draft->projectId;
    rows.push_back(row(edited, state, i18n));
    editing = Json{{"id", note.id},
                   {"title", displayTitle(edited.title, edited.body, i18n)},
                   {"blank", isBlankNote(note.title, note.body) && isBlankNote(edited.title, edited.body)}};
  }
  Json projects = Json::array();
  for (const Project& project : state.projects) {
    // The draft's own project stays selectable even when archived. Comparing an absent draft
    // project with a project id is false.
    if (!project.archived || (draft && draft->projectId == project.id))
      projects.push_back(projectJson(project));
  }
  return Json{{"rows", std::move(rows)}, {"projects", std::move(projects)}, {"editing", std::move(editing)}};
}

Json markupView(std::string_view body)
{
  return Json{{"blocks", parseMarkup(body)}, {"blank", trim(body).empty()}};
}

void NotesSearch::refresh(const std::vector<Note>& notes, const WorkspaceState& state, const I18n& i18n,
                          std::int64_t revision)
{
  revision_ = revision;
  std::vector<Key> keys;
  keys.reserve(notes.size());
  for (const Note& note : notes) {
    keys.push_back({.id = note.id,
                    .updatedAt = note.updatedAt,
                    .title = displayTitle(note.title, note.body, i18n),
                    .context = projectName(state, note.projectId)});
  }
  const auto entryOf = [&](std::size_t index) {
    return SearchEntry{.title = keys[index].title, .context = keys[index].context, .text = notes[index].body};
  };
  // A new index is built on the first refresh or when the list got shorter. Otherwise only the
  // places whose key differs are replaced.
  if (!suggest_ || keys.size() < keys_.size()) {
    std::vector<SearchEntry> entries;
    entries.reserve(notes.size());
    for (std::size_t index = 0; index < notes.size(); ++index)
      entries.push_back(entryOf(index));
    suggest_.emplace(std::move(entries));
  } else {
    // An edited note moves to the top: the notes above its old place shift by one, the rest stay.
    for (std::size_t index = 0; index < keys.size(); ++index) {
      // The key holds no body, so an entry is prepared again when the id, change time, display
      // title or project name at its place differ. With A, B, C and B edited, the list becomes B,
      // A, C, so places 0 and 1 change and place 2 stays. Places beyond the old end are set as
      // well.
      if (index >= keys_.size() || keys[index] != keys_[index])
        suggest_->set(index, entryOf(index));
    }
  }
  keys_ = std::move(keys);
}

Json NotesSearch::search(std::string_view query, const I18n& i18n) const
{
  Json results = Json::array();
  if (!suggest_)
    return results;
  for (const SearchResult& result : suggest_->search(query, {.fuzzy = true, .limit = limit})) {
    Json json = toJson(result, i18n);
    // result.index is a place in the list of the last refresh, and keys_ holds that same list.
    json["noteId"] = keys_[result.index].id;
    results.push_back(std::move(json));
  }
  return results;
}

} // namespace tallyhour::notes
