#pragma once

// A plugin for the tests only, never part of the program: it declares one of each contribution the
// header and the help show and reaches every service the host offers plugins, recording what came
// back so a test can tell what ran. `tallyhour.probe` fetches, keeps a key, ticks, downloads and
// hands a compose on; `tallyhour.probe-mail` is the compose provider it hands to.

#include "core/plugins/manifest.hpp"
#include "core/plugins/plugin_api.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tallyhour::probe {

// What the probe's callbacks saw, in the order they ran.
struct ProbeLog {
  // One line per answer: "<status> <method> <path> on <host>" for an echo, "<status> <location>" for
  // a redirect, "<status>" for another answer, the error code for a failure.
  std::vector<std::string> answers;
  int ticks = 0;
  std::vector<std::string> downloads;
  std::vector<Json> mailSent;
};

// The probe; its callbacks record into `log` when there is one. Off by default. Its header actions
// fetch /echo from `shop.tallyhour.test` and `elsewhere.tallyhour.test` on the port in
// TALLYHOUR_PROBE_PORT and tell the answer in a notice.
PluginManifest probePlugin(std::shared_ptr<ProbeLog> log = nullptr);
// A compose provider that does nothing by itself; off by default.
PluginManifest probeMailPlugin();

// What the probe's code does, as its header actions run it and the tests call it: the exchange, its
// answer told in a notice, kept under the key `lastAnswer` and, when it is one, saved as a download.
[[nodiscard]] Result<void> fetch(PluginApi& api, PluginHttpRequest request, std::shared_ptr<ProbeLog> log);
// Counts ticks every `interval`.
[[nodiscard]] Result<PluginApi::TimerId> startTicking(PluginApi& api, std::chrono::milliseconds interval,
                                                      std::shared_ptr<ProbeLog> log);
// Hands a report to the mail composer, under the reference `ref` (an object).
[[nodiscard]] Result<bool> composeReport(PluginApi& api, const Json& ref);

} // namespace tallyhour::probe
