/*
 * Builds two test plugins and the helpers they use to exercise the plugin API. probePlugin wires
 * two header actions, which fetch an echo endpoint on different hosts, and a mail:sent hook. The
 * free functions fetch, startTicking and composeReport each drive one area of the API. When a
 * ProbeLog is given, results land in it: fetch records each answer's one-line outcome and its
 * saved downloads, the timer counts ticks, and the hook stores sent-mail events. probeMailPlugin
 * only declares a compose panel as the mail compose target.
 */
#include "tests/plugins/probe/probe_plugin.hpp"

#include <cstdlib>
#include <utility>

namespace tallyhour::probe {
namespace {

// The one line an answer is told and logged as.
std::string outcomeOf(const Result<PluginHttpResponse>& answer)
{
  // Failures are told by their error code alone.
  if (!answer)
    return answer.error().code;
  const std::string status = std::to_string(answer->status);
  // Any answer carrying a location header is told as its status followed by that location.
  if (const auto location = answer->header("location"))
    return status + " " + std::string(*location);
  // Parsed without exceptions, so a body that is not JSON gives a discarded value and falls back
  // to the bare status.
  const Json echoed = Json::parse(answer->body, nullptr, false);
  if (!echoed.is_object() || !echoed.contains("method"))
    return status;
  // An echoed body is told as status, method, url and the echoed host header.
  return status + " " + echoed.value("method", "") + " " + echoed.value("url", "") + " on " +
         echoed["headers"].value("host", "");
}

PluginHttpRequest echoOn(const std::string& host)
{
  // When TALLYHOUR_PROBE_PORT is set, it replaces port 443 in the URL.
  const char* port = std::getenv("TALLYHOUR_PROBE_PORT");
  PluginHttpRequest request;
  request.url = "https://" + host + ":" + (port ? port : "443") + "/echo";
  request.timeout = std::chrono::seconds(20);
  return request;
}

PluginFunction fetchFrom(std::string host, std::shared_ptr<ProbeLog> log)
{
  // The host and log are moved into the closure, so the action still works after fetchFrom
  // returns. The action yields null once the request is started, not when the answer arrives.
  return [host = std::move(host), log = std::move(log)](PluginApi& api) -> Result<Json> {
    TRY(fetch(api, echoOn(host), log));
    return Json(nullptr);
  };
}

} // namespace

Result<void> fetch(PluginApi& api, PluginHttpRequest request, std::shared_ptr<ProbeLog> log)
{
  // The callback runs when the answer comes and holds api by reference, so the PluginApi must
  // outlive the request.
  return api.request(std::move(request), [&api, log = std::move(log)](Result<PluginHttpResponse> answer) {
    const std::string outcome = outcomeOf(answer);
    if (log)
      log->answers.push_back(outcome);
    (void)api.settingsKeys().set("lastAnswer", outcome);
    // Only a 200 answer's body is saved. The saved name is logged only when the save succeeded and
    // a log exists.
    if (answer && answer->status == 200) {
      if (auto saved = api.downloads().save("answer.json", answer->body); saved && log)
        log->downloads.push_back(*saved);
    }
    // Failures show as error notices, and answers of any status as info.
    api.showNotice(outcome, answer ? "info" : "error", Json::object());
  });
}

Result<PluginApi::TimerId> startTicking(PluginApi& api, std::chrono::milliseconds interval,
                                        std::shared_ptr<ProbeLog> log)
{
  // Each tick only increments ticks, and only when a log was given.
  return api.timers().every(interval, [log = std::move(log)] {
    if (log)
      ++log->ticks;
  });
}

Result<bool> composeReport(PluginApi& api, const Json& ref)
{
  // Gives false, not an error, when no mail compose target is available.
  if (!api.app().mailComposeAvailable())
    return false;
  return api.app().composeMail(Json{{"to", Json::array({"office@example.com"})},
                                    {"subject", "Report"},
                                    {"text", "The probe's report."},
                                    {"ref", ref}});
}

PluginManifest probePlugin(std::shared_ptr<ProbeLog> log)
{
  PluginManifest plugin{
      Json{{"id", "tallyhour.probe"},
           {"name", "Probe"},
           {"version", "1.0.0"},
           {"enabledByDefault", false},
           {"headerActions",
            Json::array(
                {{{"id", "fetch-shop"}, {"label", "Fetch from the shop"}, {"icon", "globe"}},
                 {{"id", "fetch-elsewhere"}, {"label", "Fetch from elsewhere"}, {"icon", "globe-x"}}})},
           {"headerWidgets", Json::array({{{"id", "status"}, {"view", "ProbeStatus"}}})},
           {"help",
            Json::array({{{"id", "fetching"}, {"title", "Fetching"}, {"body", "The probe fetches."}}})},
           {"workspaceHome", {{"view", "ProbeHome"}, {"workspaceTypes", Json::array({"self_managed"})}}}},
      {}};
  // Each action gets its own closure, and both share the same log.
  plugin.code.headerActions["fetch-shop"].onClick = fetchFrom("shop.tallyhour.test", log);
  plugin.code.headerActions["fetch-elsewhere"].onClick = fetchFrom("elsewhere.tallyhour.test", log);
  // Records each mail:sent event in the log when one exists and returns null.
  plugin.code.hooks["mail:sent"] = [log](const Json& event, PluginApi&) -> Result<Json> {
    if (log)
      log->mailSent.push_back(event);
    return Json(nullptr);
  };
  return plugin;
}

PluginManifest probeMailPlugin()
{
  return PluginManifest{
      Json{{"id", "tallyhour.probe-mail"},
           {"name", "Probe mail"},
           {"version", "1.0.0"},
           {"enabledByDefault", false},
           {"panels",
            Json::array(
                {{{"id", "compose"}, {"title", "Compose"}, {"icon", "envelope"}, {"view", "ProbeCompose"}}})},
           {"mailCompose", {{"panelId", "compose"}}}},
      {}};
}

} // namespace tallyhour::probe
