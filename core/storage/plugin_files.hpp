#pragma once

#include "core/base/clock.hpp"
#include "core/base/error.hpp"
#include "core/storage/settings_store.hpp"
#include "core/storage/workspace_database.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tallyhour {

struct PluginFileInfo {
  std::string name;
  std::int64_t size = 0; // UTF-8 bytes
  std::int64_t updatedAt = 0;

  bool operator==(const PluginFileInfo&) const = default;
};

// One file with its owner and text.
struct PluginFile {
  std::string pluginId;
  std::string name;
  std::string text;

  bool operator==(const PluginFile&) const = default;
};

// The text files plugins keep, per workspace: rows of the `files` table keyed by the workspace's
// record id, `|`, the plugin id, `|`, the file name (in degraded mode the settings-store keys
// `tallyhour-file|` + that id). A name is only ever part of a key, never a path on disk, so names
// such as `../a` are harmless. Refusals: `file-name-invalid` for a name outside
// `[A-Za-z0-9_.\-/]{1,200}` or a plugin id that is empty or holds `|` (it would reach into another
// plugin's names), `file-too-large` above 5 MiB, `file-not-saved` when the settings store refuses.
class PluginFiles {
public:
  static constexpr std::size_t maxBytes = 5 * 1024 * 1024;

  PluginFiles(WorkspaceDatabase& database, std::string recordId, const Clock& clock)
      : backend_(&database), recordId_(std::move(recordId)), clock_(clock)
  {
  }
  PluginFiles(KeyValueStore& settings, std::string recordId, const Clock& clock)
      : backend_(&settings), recordId_(std::move(recordId)), clock_(clock)
  {
  }

  // Writes or replaces a file.
  [[nodiscard]] Result<void> write(std::string_view pluginId, std::string_view name, std::string_view text);
  // The text, or nothing when there is no such file.
  [[nodiscard]] Result<std::optional<std::string>> read(std::string_view pluginId, std::string_view name);
  // The plugin's files whose names start with `prefix`, sorted by name.
  [[nodiscard]] Result<std::vector<PluginFileInfo>> list(std::string_view pluginId, std::string_view prefix);
  [[nodiscard]] Result<void> remove(std::string_view pluginId, std::string_view name);
  // Every file of the workspace, of all plugins.
  [[nodiscard]] Result<void> removeAll();
  // Every file of the workspace with its text, by plugin id and name.
  [[nodiscard]] Result<std::vector<PluginFile>> readAll();

private:
  [[nodiscard]] Result<std::string> fileId(std::string_view pluginId, std::string_view name) const;

  std::variant<WorkspaceDatabase*, KeyValueStore*> backend_;
  std::string recordId_;
  const Clock& clock_;
};

} // namespace tallyhour
