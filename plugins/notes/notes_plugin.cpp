/*
 * Declares the notes plugin to the shell and adapts its Plugin API to the NoteCollection
 * interface. The manifest has no code, one header action and one panel, and the action opens the
 * panel through the shared "notes" panel id. The collection methods pass the collection name with
 * each call. put and remove keep only a failure from the API and drop any other value it returns.
 */
#include "plugins/notes/notes_plugin.hpp"

namespace tallyhour::notes {

PluginManifest notesPlugin()
{
  Json manifest = {
      {"id", pluginId},
      {"nameKey", "notes.name"},
      {"version", "0.16.2"},
      {"descriptionKey", "notes.description"},
      {"icon", "note"},
      {"guideTopicId", "notes"},
      {"enabledByDefault", false},
      {"headerActions", Json::array({{{"id", "open-notes"},
                                      {"labelKey", "notes.openNotes"},
                                      {"icon", "note"},
                                      {"panelId", "notes"},
                                      {"helpId", "tallyhour.notes.open"},
                                      {"order", 45}}})},
      {"panels", Json::array({{{"id", "notes"},
                               {"titleKey", "notes.panelTitle"},
                               {"icon", "note"},
                               {"view", "NotesPanel"},
                               {"wide", true},
                               {"contentLayout", "workspace"}}})},
  };
  return PluginManifest{.manifest = std::move(manifest), .code = {}};
}

Result<Json> PluginNoteCollection::read() const
{
  return api_.getPluginData(collectionName);
}

Result<void> PluginNoteCollection::put(const Json& record)
{
  // Only a failure is passed on, since TRY returns it from here.
  TRY(api_.putPluginRecord(collectionName, record));
  return {};
}

Result<void> PluginNoteCollection::remove(std::string_view id)
{
  TRY(api_.removePluginRecord(collectionName, id));
  return {};
}

} // namespace tallyhour::notes
