#pragma once

// The host side of what plugins ask for beyond the workspace: HTTPS exchanges on the worker pool
// with the answer on the UI thread, timers on the GLib main loop, downloads and opening them with the
// desktop.

#include "connectors/net/https.hpp"
#include "core/plugins/host_services.hpp"
#include "core/storage/storage.hpp"
#include "shell/services/print_hand_off.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <span>

namespace tallyhour::shell {

struct PluginServiceContext {
  // Runs a task later on the UI thread; runs one on a worker.
  PostTask post;
  PostTask background;
  connectors::NetworkAccess network = {};
  std::function<std::optional<std::filesystem::path>()> downloadFolder;
  std::span<const Launcher> launchers = desktopLaunchers();
};

// The exchange, downloads and file opening of PluginServices; the stores, the key suffix and the
// encryption check belong to the open workspace and are the caller's.
PluginServices pluginServices(PluginServiceContext context);

// A git repository's commits for a window as the git reader gives them (`git_activity_log`'s answer),
// or the reader's failure code.
[[nodiscard]] Result<Json> readGitLog(const Json& request);

// A timer on the default GLib main context.
std::unique_ptr<HostTimer> startMainLoopTimer(std::chrono::milliseconds delay, bool repeat,
                                              std::function<void()> tick);

// The exchange as the connectors run it, and its answer or failure as the plugin receives it.
connectors::HttpsRequest httpsRequestOf(const PluginHttpRequest& request);
[[nodiscard]] Result<PluginHttpResponse>
pluginResponseOf(connectors::Result<connectors::HttpsResponse> fetched);

} // namespace tallyhour::shell
