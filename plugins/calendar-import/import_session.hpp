#pragma once

#include "core/base/error.hpp"
#include "core/i18n/i18n.hpp"
#include "core/json/json.hpp"
#include "core/plugins/plugin_api.hpp"
#include "plugins/calendar-import/calendar_preview.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

// The import panel's steps: a file chosen and read on a worker, its preview with the target project
// and the ticks, and the result of the import. Kept in the plugin's cache between the panel's calls.
namespace tallyhour::calendar_import {

inline constexpr std::size_t previewPageSize = 100;

struct ImportOutcome {
  std::size_t imported = 0;
  std::size_t skipped = 0; // every preview item not imported
  std::size_t failed = 0;
  std::string reason; // the first failure's message
};

struct ImportSession {
  enum class Step { upload, preview, done };
  Step step = Step::upload;
  // Set while a file is read; a newer read or a reset drops the older one's result.
  std::shared_ptr<int> pending;
  ImportPreview preview;
  std::string projectId;  // "" while none is chosen
  std::string activityId; // "" for the project's default activity
  ImportOutcome outcome;

  bool reading() const { return pending != nullptr; }
};

// Reads the file on a worker against the entries as they are now; the preview replaces the
// session's once it is done.
[[nodiscard]] Result<void> startRead(PluginApi& api, ImportSession& session, std::string path,
                                     std::string fileName);
// Takes the preview of a read file: the application's selected project is preset when none is chosen.
void showPreview(ImportSession& session, ImportPreview preview, const WorkspaceState& state);
// Back to the file choice.
void resetSession(ImportSession& session);

// The project (one that is not archived, "" for none) or, for the chosen project, its activity (""
// for the default). A new project clears the activity.
[[nodiscard]] Result<void> chooseTarget(ImportSession& session, const WorkspaceStore& store,
                                        const std::string& projectId, const std::string& activityId);
// Ticks or unticks the event of a record (every selectable one when `record` is nullopt); duplicates
// stay unticked.
[[nodiscard]] Result<void> setSelected(ImportSession& session, std::optional<std::size_t> record,
                                       bool selected);

// Creates an entry for each ticked event that is no duplicate (checked again against the entries
// now), in the file's order, as one change; counts failures, shows the notice and moves to the result.
[[nodiscard]] Result<ImportOutcome> importSelected(ImportSession& session, PluginApi& api,
                                                   const WorkspaceStore& store);

// The panel's view model, with the rows of one page of the preview.
Json importView(const ImportSession& session, const WorkspaceStore& store, const I18n& i18n,
                std::size_t page);

} // namespace tallyhour::calendar_import
