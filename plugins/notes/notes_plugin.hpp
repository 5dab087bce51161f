#pragma once

#include "core/plugins/manifest.hpp"
#include "core/plugins/plugin_api.hpp"
#include "plugins/notes/note_records.hpp"

// The notes plugin as the shell registers it, and the collection its notes are kept in.
namespace tallyhour::notes {

// The settings-store key under which the panel remembers its view (`source` or `preview`).
inline constexpr std::string_view viewPreferenceKey = "tallyhour.notes.view";

PluginManifest notesPlugin();

// The `notes` collection of the plugin's own data, read and written through its Plugin API and so
// through the store's operations.
class PluginNoteCollection final : public NoteCollection {
public:
  explicit PluginNoteCollection(PluginApi& api) : api_(api) {}

  [[nodiscard]] Result<Json> read() const override;
  [[nodiscard]] Result<void> put(const Json& record) override;
  [[nodiscard]] Result<void> remove(std::string_view id) override;

private:
  PluginApi& api_;
};

} // namespace tallyhour::notes
