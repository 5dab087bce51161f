/*
 * Handles the notes panel's commands. The queries build the list, one note, a rendered body,
 * search results or a toggled body; the core commands create, update, close or delete notes or
 * store the view setting. Each note operation builds a PluginNoteCollection and a NoteRecords on
 * the context's API and clock for that one call, so the records hold no state between commands.
 * Only the search entries are kept, in the context's cache.
 */
#include "plugins/notes/commands.generated.hpp"
#include "plugins/notes/note_text.hpp"
#include "plugins/notes/notes_plugin.hpp"
#include "plugins/notes/notes_view.hpp"

#include <algorithm>

// The notes panel's commands, declared in commands.json beside this file.
namespace tallyhour::notes {
namespace {

// Runs `work` on the note records of the plugin.
template <class Work>
auto withNotes(PluginCommandContext& context, Work work) -> decltype(work(std::declval<NoteRecords&>()))
{
  PluginNoteCollection collection(context.api);
  // A new NoteRecords per call also seeds a new id generator each time.
  NoteRecords records(collection, context.clock);
  return work(records);
}

std::string storedView(PluginCommandContext& context)
{
  auto settings = context.settings();
  // With no settings store, or with any stored value other than "preview", the panel opens in
  // source view.
  if (!settings)
    return "source";
  auto stored = (*settings)->get(viewPreferenceKey);
  return stored && *stored == "preview" ? "preview" : "source";
}

} // namespace

Result<Json> commands::handle(PluginCommandContext& context, const QueryNotes& command)
{
  // A draft without an id gives none, and the list is then built from stored notes alone.
  const auto draft = command.draft ? noteDraftOf(*command.draft) : std::nullopt;
  const auto list = TRY(withNotes(context, [](NoteRecords& records) { return records.list(); }));
  Json view = notesListView(list, context.state(), context.i18n, draft);
  view["view"] = storedView(context);
  return view;
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryNote& command)
{
  const auto list = TRY(withNotes(context, [](NoteRecords& records) { return records.list(); }));
  // The lookup runs through the whole normalised list, so the note returned has the same shape as
  // its list entry. An unknown id gives null.
  const auto found = std::ranges::find(list, command.noteId, &Note::id);
  return found == list.end() ? Json(nullptr) : toJson(*found);
}

Result<Json> commands::handle(PluginCommandContext&, const QueryNoteMarkup& command)
{
  return markupView(command.body);
}

// A keystroke reads the notes out of the workspace only when it changed since the last one.
Result<Json> commands::handle(PluginCommandContext& context, const QueryNoteSearch& command)
{
  auto& search = context.cache.get<NotesSearch>();
  TRY(withNotes(context, [&](NoteRecords& records) -> Result<void> {
    if (search.isAt(context.revision))
      return {};
    auto list = TRY(records.list());
    search.refresh(list, context.state(), context.i18n, context.revision);
    return {};
  }));
  return search.search(command.query, context.i18n);
}

Result<Json> commands::handle(PluginCommandContext&, const QueryNoteTaskToggled& command)
{
  // A negative line names no line, so the body comes back unchanged; only a non-negative value is
  // cast.
  if (command.line < 0)
    return Json(command.body);
  return Json(toggleTask(command.body, static_cast<std::size_t>(command.line)));
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreCreateNote&)
{
  // A new note belongs to the project the main view has selected.
  const auto project = context.state().selectedProjectId;
  return toJson(TRY(withNotes(context, [&](NoteRecords& records) { return records.create(project); })));
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreUpdateNote& command)
{
  // Every update carries a project. An empty `projectId` becomes a change that holds no project,
  // which update stores as none.
  const NoteChange change{.title = command.title,
                          .body = command.body,
                          .projectId = command.projectId.empty()
                                           ? std::optional<std::string>()
                                           : std::optional<std::string>(command.projectId)};
  const auto note =
      TRY(withNotes(context, [&](NoteRecords& records) { return records.update(command.noteId, change); }));
  // An unknown id gives null rather than an error.
  return note ? toJson(*note) : Json(nullptr);
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreCloseNote& command)
{
  // The answer is true only when the note was blank and was removed.
  return Json(
      TRY(withNotes(context, [&](NoteRecords& records) { return records.removeIfBlank(command.noteId); })));
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDeleteNote& command)
{
  TRY(withNotes(context, [&](NoteRecords& records) { return records.remove(command.noteId); }));
  return Json(nullptr);
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreSetNotesView& command)
{
  // The view is checked before the settings store is opened, so a bad value changes nothing.
  if (command.view != "source" && command.view != "preview")
    return fail("invalidNotesView", "The notes view is source or preview");
  auto settings = TRY(context.settings());
  TRY(settings->set(viewPreferenceKey, command.view));
  return Json(nullptr);
}

} // namespace tallyhour::notes
