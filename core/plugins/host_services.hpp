#pragma once

// What the application runs for plugins outside the workspace: exchanges with servers on a worker,
// timers on the UI thread's loop, keys of the settings store and the temporary store, downloads and
// opening files with the desktop. The core only declares them; the shell implements them and tests
// replace them.

#include "core/base/error.hpp"
#include "core/json/json.hpp"
#include "core/storage/settings_store.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallyhour {

using PluginHttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One HTTPS exchange a plugin asks for. Redirects are never followed: a 3xx answer comes back with
// its Location header.
struct PluginHttpRequest {
  // An upper-case token such as GET, POST or PROPFIND.
  std::string method = "GET";
  // An https:// URL.
  std::string url;
  PluginHttpHeaders headers = {};
  // Sent when not empty.
  std::string body = {};
  std::chrono::milliseconds connectTimeout{std::chrono::seconds(10)};
  // The whole exchange, from the first connection attempt to the last byte of the answer.
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
  // The most body bytes accepted; a longer answer fails with `tooLarge`.
  std::size_t maxBodyBytes = std::size_t{8} << 20;
  // The body decoded as UTF-8 with invalid sequences replaced; otherwise its bytes as sent.
  bool textBody = false;
};

struct PluginHttpResponse {
  int status = 0;
  // In the order received; names in ASCII lower case.
  PluginHttpHeaders headers;
  std::string body;

  // The first header of that name (any letter case).
  std::optional<std::string_view> header(std::string_view name) const;
};

// Failures of an exchange, as codes: `invalidTarget` (field `url`), `invalidRequest` (field `method`
// or `headers`), `hostNotFound`, `connectFailed`, `tlsFailed`, `timeout`, `tooLarge`, `networkFailed`.
using PluginHttpDone = std::function<void(Result<PluginHttpResponse>)>;

// A timer the host runs; it stops for good when the handle goes.
class HostTimer {
public:
  virtual ~HostTimer() = default;
};

// What the host offers plugins beyond the workspace. Each function may be missing; the matching
// part of the Plugin API then refuses.
struct PluginServices {
  // Runs the exchange on a worker; `done` runs later on the UI thread.
  std::function<void(PluginHttpRequest request, PluginHttpDone done)> fetch;
  // Calls `tick` on the UI thread once `delay` has passed, and again every `delay` when `repeat`,
  // until the handle goes. `delay` is at least one millisecond.
  std::function<std::unique_ptr<HostTimer>(std::chrono::milliseconds delay, bool repeat,
                                           std::function<void()> tick)>
      startTimer;
  // The persistent settings store and the temporary store that is emptied when the application
  // closes.
  std::function<Result<KeyValueStore*>()> settingsStore;
  std::function<KeyValueStore*()> temporaryStore;
  // Appended to every key of the stores: "" in the first workspace, else "@" and the workspace's id.
  std::string workspaceKeySuffix;
  // Writes the bytes into the download folder under a free name made from `fileName` (never
  // replacing a file) and answers the path written.
  std::function<Result<std::string>(std::string_view fileName, std::string_view bytes)> saveDownload;
  // Hands a file in the download folder to the desktop's application for it, on a worker; `done`
  // runs later on the UI thread.
  std::function<void(std::string path, std::function<void(Result<void>)> done)> openFile;
  // Whether credentials may be kept encrypted in the workspace state now (a data key is loaded).
  std::function<bool()> encryptedStorage;
  // Runs `work` on a worker, then what it returns on the UI thread.
  std::function<void(std::function<std::function<void()>()> work)> background;
  // Reads one local git repository's commits for a time window with the host's git reader
  // (`request`: `repoPath`, `since`, `until`) on a worker; `done` runs later on the UI thread with the
  // reader's answer, or its failure with the reader's code.
  std::function<void(Json request, std::function<void(Result<Json>)> done)> readGitLog;
};

} // namespace tallyhour
