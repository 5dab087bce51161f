#pragma once

#include <string_view>

// The settings-store keys of the storage layer. Keys of workspaces other than the default one
// carry the suffix `@` + workspace id.
namespace tallyhour::storage_keys {

inline constexpr std::string_view state = "tallyhour-v1"; // JSON state (degraded mode)
inline constexpr std::string_view workspaceStatePrefix = "tallyhour-v1@";
inline constexpr std::string_view legacyStates[] = {"tallylite-v1", "project-time-tracker-v1"};
inline constexpr std::string_view corruptSuffix = ".corrupt-"; // + time in ms: set aside
inline constexpr std::string_view syncAnnouncement = "tallyhour-storage-sync-v1";
inline constexpr std::string_view registry = "tallyhour-workspaces-v1"; // JSON registry (degraded)
inline constexpr std::string_view activeWorkspace = "tallyhour-active-workspace";
inline constexpr std::string_view filePrefix = "tallyhour-file|"; // + files id (degraded mode)
inline constexpr std::string_view dataCrypto = "tallyhour-data-crypto-v1";
inline constexpr std::string_view scrubPending = "tallyhour-scrub-pending"; // Storage::scrub() to finish
inline constexpr std::string_view theme = "tallyhour-theme";
inline constexpr std::string_view legacyTheme = "tallylite-theme";
inline constexpr std::string_view locale = "tallyhour-locale";
inline constexpr std::string_view legacyLocale = "tallylite-locale";
// The backup folder's path, for every workspace on the machine; "Delete all data" keeps it.
inline constexpr std::string_view backupFolder = "tallyhour.backupFolder";

} // namespace tallyhour::storage_keys
