#pragma once

#include "core/base/error.hpp"

#include <filesystem>

namespace tallyhour {

// Where the application keeps its data: `TALLYHOUR_DATA_DIR` when set (tests, portable use), else
// `$XDG_DATA_HOME/de.tallyhour.desktop`, else `~/.local/share/de.tallyhour.desktop`. Only the path;
// nothing is created.
[[nodiscard]] Result<std::filesystem::path> dataFolderPath();

// Creates the folder (and its parents) if needed and makes it the user's alone (0700), whether new or
// not; a folder that belongs to someone else is refused.
[[nodiscard]] Result<void> ensureDataFolder(const std::filesystem::path& folder);

// File names inside the data folder.
inline constexpr const char* workspaceDatabaseFile = "tallyhour.sqlite3";
inline constexpr const char* settingsStoreFile = "settings.sqlite3";

} // namespace tallyhour
