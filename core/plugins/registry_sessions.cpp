// What runs for plugins beyond one call into their code: their sessions with pending callbacks and
// timers, and the compose hand-off between two plugins.
#include "core/plugins/compose_request.hpp"
#include "core/plugins/json_fields.hpp"
#include "core/plugins/registry.hpp"

#include <string>
#include <utility>

namespace tallyhour {

// ---- sessions

std::weak_ptr<PluginSession> PluginRegistry::sessionOf(std::string_view pluginId) const
{
  const Plugin* plugin = find(pluginId);
  if (!plugin)
    return {};
  // Only sessions marked used here or by startTimer are replaced by stopInactivePlugins; a session
  // never handed out stays untouched.
  plugin->session->used = true;
  return plugin->session;
}

void PluginRegistry::endSession(Plugin& plugin)
{
  // The old session goes once no running callback holds it: its timers stop with it.
  const auto ended = std::exchange(
      plugin.session, std::make_shared<PluginSession>(PluginSession{this, plugin.id(), {}, {}, {}, false}));
  // Replies still owed by the old session get a pluginInactive failure, so no caller waits on a
  // plugin that can no longer answer.
  refuseOwed(*ended);
  // A pending compose with this plugin as origin or provider is dropped here without endCompose,
  // so the host's composeEnded is not called for it.
  if (compose_ && (compose_->origin == plugin.id() || compose_->provider == plugin.id()))
    compose_.reset();
}

void PluginRegistry::refuseOwed(PluginSession& session)
{
  // The list is taken out before replying, so a reply that adds a new owed callback does not
  // change the list being walked.
  for (const auto& owed : std::exchange(session.owed, {})) {
    // Each slot is emptied as its reply is taken, so an empty slot is skipped and no reply runs
    // twice.
    if (auto reply = std::exchange(*owed, nullptr))
      reply(fail("pluginInactive", "Plugin " + session.pluginId + " was switched off before it answered"));
  }
}

void PluginRegistry::stopInactivePlugins()
{
  // A plugin that stopped contributing loses its session only if the session was used or the
  // plugin takes part in the pending compose; an idle fresh session is not replaced again on every
  // call.
  for (const auto& plugin : plugins_) {
    const bool composing =
        compose_ && (compose_->origin == plugin->id() || compose_->provider == plugin->id());
    if (!contributes(*plugin) && (plugin->session->used || composing))
      endSession(*plugin);
  }
}

void PluginRegistry::runInSession(PluginSession& session, const std::string& what,
                                  const std::function<void()>& call)
{
  Plugin& plugin = *find(session.pluginId);
  // The session is stale once endSession has installed a new one; a stale session's callback does
  // nothing.
  if (plugin.session.get() != &session)
    return;
  // A callback that arrives after the plugin stopped contributing ends the session instead of
  // running, which also refuses its owed replies.
  if (!contributes(plugin)) {
    endSession(plugin);
    return;
  }
  (void)guarded<bool>(plugin, what, [&]() -> Result<bool> {
    call();
    return true;
  });
}

// ---- timers

Result<std::uint64_t> PluginRegistry::startTimer(std::string_view pluginId, std::chrono::milliseconds delay,
                                                 bool repeat, std::function<void()> tick,
                                                 std::string_view debounce)
{
  Plugin* plugin = find(pluginId);
  if (!plugin || !contributes(*plugin))
    return fail("pluginInactive", "Plugin " + std::string(pluginId) + " is not switched on");
  if (!context_.host.services.startTimer)
    return fail("plugin-timers-unavailable", "Timers are not available");
  PluginSession& session = *plugin->session;
  session.used = true;
  // With a debounce key, a new timer replaces the one pending under that key. E.g. two calls with
  // key "save": the first gets id 5 and maps "save" to 5. The second erases timer 5, starts 6 and
  // maps "save" to 6, so only the last tick runs.
  if (!debounce.empty()) {
    if (const auto pending = session.debounced.find(debounce); pending != session.debounced.end()) {
      session.timers.erase(pending->second);
      session.debounced.erase(pending);
    }
  }
  const std::uint64_t id = nextTimerId_++;
  // The callback holds the session only weakly, so once nothing else holds the session, lock fails
  // and the tick is skipped.
  auto fire = [weak = std::weak_ptr(plugin->session), id, repeat, tick = std::move(tick)] {
    if (const auto live = weak.lock())
      live->registry->timerFired(*live, id, repeat, tick);
  };
  session.timers.emplace(id, context_.host.services.startTimer(delay, repeat, std::move(fire)));
  if (!debounce.empty())
    session.debounced.emplace(std::string(debounce), id);
  return id;
}

void PluginRegistry::cancelTimer(std::string_view pluginId, std::uint64_t timerId)
{
  Plugin* plugin = find(pluginId);
  if (!plugin)
    return;
  plugin->session->timers.erase(timerId);
  std::erase_if(plugin->session->debounced, [timerId](const auto& named) { return named.second == timerId; });
}

void PluginRegistry::timerFired(PluginSession& session, std::uint64_t timerId, bool repeat,
                                const std::function<void()>& tick)
{
  // A timer that was cancelled or replaced through its debounce key is no longer listed and is
  // ignored.
  const auto found = session.timers.find(timerId);
  if (found == session.timers.end())
    return;
  // A one-shot timer is done once it fires; its handle goes after the tick has run.
  std::unique_ptr<HostTimer> finished;
  // The one-shot entry and its debounce key go before the tick runs, so a tick that starts or
  // cancels timers finds this one already gone; repeating timers stay listed.
  if (!repeat) {
    finished = std::move(found->second);
    session.timers.erase(found);
    std::erase_if(session.debounced, [timerId](const auto& named) { return named.second == timerId; });
  }
  runInSession(session, "Timer", tick);
}

// ---- mail compose

bool PluginRegistry::mailComposeAvailable(std::string_view origin)
{
  const Json provider = getMailComposeProvider();
  return provider.is_object() && provider["pluginId"] != origin && provider["ready"] == true;
}

Result<bool> PluginRegistry::composeMail(std::string_view origin, const Json& request)
{
  Json valid = TRY(validateComposeRequest(request));
  const Json provider = getMailComposeProvider();
  // No provider, or a provider that is the origin itself, gives false rather than an error;
  // readiness is not checked here, unlike in mailComposeAvailable.
  if (!provider.is_object() || provider["pluginId"] == origin)
    return false;
  if (!context_.host.openPanel)
    return fail("appApiUnavailable", "Panels cannot be opened here");
  const std::string providerId = provider["pluginId"].get<std::string>();
  const std::string panelId = provider["panelId"].get<std::string>();
  // The id joins the clock reading and the counter: now 5000 and counter 2 give "compose-5000-3".
  // Only one compose is pending, so this replaces any earlier one.
  compose_ = PendingCompose{"compose-" + std::to_string(context_.clock.now()) + "-" +
                                std::to_string(++composeCounter_),
                            std::string(origin),
                            valid["ref"],
                            providerId,
                            providerId + ":" + panelId,
                            valid["returnParams"]};
  context_.host.openPanel(providerId, panelId,
                          Json{{"compose",
                                {{"id", compose_->id},
                                 {"to", valid["to"]},
                                 {"cc", valid["cc"]},
                                 {"subject", valid["subject"]},
                                 {"text", valid["text"]},
                                 {"attachments", valid["attachments"]}}}});
  return true;
}

bool PluginRegistry::completeCompose(std::string_view provider, std::string_view composeId,
                                     const Json& result)
{
  if (!compose_ || compose_->id != composeId || compose_->provider != provider)
    return false;
  // The compose is taken out before the hook runs, so a handler that starts or completes a compose
  // does not see this one.
  const PendingCompose compose = std::move(*compose_);
  compose_.reset();
  const Json outcome = normaliseComposeResult(result);
  // mail:sent goes out only when the normalised result has sent true; true is returned either way.
  if (outcome["sent"] == true) {
    (void)emitHook("mail:sent",
                   Json{{"ref", compose.ref},
                        {"to", outcome["to"]},
                        {"cc", outcome["cc"]},
                        {"mock", outcome["mock"]},
                        {"sentAt", context_.clock.now()}},
                   compose.origin);
  }
  endCompose(compose);
  return true;
}

void PluginRegistry::abandonCompose(std::string_view composeId)
{
  // Any caller holding the id can abandon the compose; the provider is not checked.
  if (!compose_ || compose_->id != composeId)
    return;
  const PendingCompose compose = std::move(*compose_);
  compose_.reset();
  endCompose(compose);
}

void PluginRegistry::endCompose(const PendingCompose& compose)
{
  if (context_.host.composeEnded)
    context_.host.composeEnded(compose.providerKey, compose.returnParams);
}

} // namespace tallyhour
