/*
 * Bridge handlers for the notes plugin. Every note command goes through withNotes, which refuses
 * with pluginDisabled unless the plugin is registered, enabled and available. Otherwise it wraps
 * the plugin's API in a note collection and NoteRecords bound to the app clock. The source/preview
 * choice is kept in the settings store under the plugin's preference key. Search keeps its index
 * in the app's NotesSearch and rebuilds it only when the state revision moves. Markup rendering
 * and task toggling work on the text the page sends and never touch the plugin.
 */
#include "plugins/notes/note_text.hpp"
#include "plugins/notes/notes_plugin.hpp"
#include "plugins/notes/notes_view.hpp"
#include "shell/app/handlers.hpp"

#include <algorithm>

namespace tallyhour::shell {
namespace {

// The notes' Plugin API while the plugin is on in this workspace; its commands are refused otherwise.
[[nodiscard]] Result<PluginApi*> notesApi(AppContext& app)
{
  PluginRegistry& plugins = app.plugins();
  if (!plugins.isRegistered(notes::pluginId) || !plugins.isEnabled(notes::pluginId) ||
      !plugins.isAvailable(notes::pluginId)) {
    return fail("pluginDisabled", "The notes plugin is turned off");
  }
  return plugins.getPluginApi(notes::pluginId);
}

// Runs `work` on the note records of the notes plugin.
template <class Work>
auto withNotes(AppContext& app, Work work) -> decltype(work(std::declval<notes::NoteRecords&>()))
{
  // `work` must return a Result, so the plugin check's refusal can pass through as its error. A
  // fresh collection and records are built on every call.
  auto api = notesApi(app);
  if (!api)
    return std::unexpected(api.error());
  notes::PluginNoteCollection collection(**api);
  notes::NoteRecords records(collection, app.clock());
  return work(records);
}

std::string storedView(AppContext& app)
{
  // Reading never fails a query. Without a settings store, or with any stored value other than
  // "preview", the view is "source".
  auto settings = app.settingsStore();
  if (!settings)
    return "source";
  auto stored = (*settings)->get(notes::viewPreferenceKey);
  return stored && *stored == "preview" ? "preview" : "source";
}

Json noteOrNull(const std::optional<notes::Note>& note)
{
  return note ? notes::toJson(*note) : Json(nullptr);
}

} // namespace

Reply handle(AppContext& app, const c::QueryNotes& command)
{
  // The draft is parsed once, outside the list callback; an absent or unparseable draft passes
  // nullopt.
  const auto draft = command.draft ? notes::noteDraftOf(*command.draft) : std::nullopt;
  return reply(withNotes(app, [](notes::NoteRecords& records) { return records.list(); }),
               [&](const std::vector<notes::Note>& list) {
                 Json view = notes::notesListView(list, app.store().state(), app.i18n(), draft);
                 view["view"] = storedView(app);
                 return view;
               });
}

Reply handle(AppContext& app, const c::QueryNote& command)
{
  return reply(withNotes(app, [](notes::NoteRecords& records) { return records.list(); }),
               [&](const std::vector<notes::Note>& list) {
                 // Looks the note up by id in the full list; an unknown id answers null rather
                 // than a refusal.
                 const auto found = std::ranges::find(list, command.noteId, &notes::Note::id);
                 return found == list.end() ? Json(nullptr) : notes::toJson(*found);
               });
}

Reply handle(AppContext&, const c::QueryNoteMarkup& command)
{
  return Reply::success(notes::markupView(command.body));
}

// A keystroke reads the notes out of the workspace only when it changed since the last one.
Reply handle(AppContext& app, const c::QueryNoteSearch& command)
{
  notes::NotesSearch& search = app.notesSearch();
  const std::int64_t revision = app.stateRevision();
  // withNotes checks the plugin even when the index is current, so a disabled plugin is refused on
  // every keystroke. The list is read only when the index lags the state revision.
  auto current = withNotes(app, [&](notes::NoteRecords& records) -> Result<void> {
    if (search.isAt(revision))
      return {};
    auto list = records.list();
    if (!list)
      return std::unexpected(list.error());
    search.refresh(*list, app.store().state(), app.i18n(), revision);
    return {};
  });
  if (!current)
    return refusal(current.error());
  return Reply::success(search.search(command.query, app.i18n()));
}

Reply handle(AppContext&, const c::QueryNoteTaskToggled& command)
{
  // A negative line returns the body unchanged; any other line is cast to an index for toggleTask.
  if (command.line < 0)
    return Reply::success(Json(command.body));
  return Reply::success(Json(notes::toggleTask(command.body, static_cast<std::size_t>(command.line))));
}

Reply handle(AppContext& app, const c::CoreCreateNote&)
{
  // A new note belongs to the project the main view has selected.
  const auto project = app.store().state().selectedProjectId;
  return reply(withNotes(app, [&](notes::NoteRecords& records) { return records.create(project); }),
               [](const notes::Note& note) { return notes::toJson(note); });
}

Reply handle(AppContext& app, const c::CoreUpdateNote& command)
{
  // An empty project id from the page is passed on as no project id, not as an empty string.
  const notes::NoteChange change{.title = command.title,
                                 .body = command.body,
                                 .projectId = command.projectId.empty()
                                                  ? std::optional<std::string>()
                                                  : std::optional<std::string>(command.projectId)};
  // An update that yields no note replies null rather than refusing.
  return reply(
      withNotes(app, [&](notes::NoteRecords& records) { return records.update(command.noteId, change); }),
      noteOrNull);
}

Reply handle(AppContext& app, const c::CoreCloseNote& command)
{
  // The reply is just whether removeIfBlank removed the note.
  return reply(
      withNotes(app, [&](notes::NoteRecords& records) { return records.removeIfBlank(command.noteId); }),
      [](bool removed) { return Json(removed); });
}

Reply handle(AppContext& app, const c::CoreDeleteNote& command)
{
  return reply(withNotes(app, [&](notes::NoteRecords& records) { return records.remove(command.noteId); }));
}

Reply handle(AppContext& app, const c::CoreSetNotesView& command)
{
  // Checked before the settings store is opened, so only "source" or "preview" is ever written.
  if (command.view != "source" && command.view != "preview")
    return refusal(Error{"invalidNotesView", "The notes view is source or preview", {}});
  auto settings = app.settingsStore();
  if (!settings)
    return refusal(settings.error());
  return reply((*settings)->set(notes::viewPreferenceKey, command.view));
}

} // namespace tallyhour::shell
