#pragma once

#include "core/base/clock.hpp"
#include "core/i18n/i18n.hpp"
#include "core/plugins/host_services.hpp"
#include "core/plugins/manifest.hpp"
#include "core/plugins/plugin_api.hpp"
#include "core/plugins/plugin_cache.hpp"
#include "core/storage/plugin_files.hpp"
#include "core/store/store.hpp"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour {

// A failure in plugin code or a refused manifest, kept for the session.
struct PluginDiagnostic {
  std::string pluginId;
  std::string message;
  std::string cause; // the failure's code, or `exception`
  std::int64_t at = 0;

  bool operator==(const PluginDiagnostic&) const = default;
};

// The invoice operations, which live above the core: the application hands them in. `entryIds`
// is a selection scope (a list of ids) or null for all open entries.
struct PluginInvoices {
  std::function<Result<Json>(std::string_view projectId, const Json& entryIds)> create;
  std::function<Result<Json>(std::string_view invoiceId)> cancel;
  std::function<Result<Json>(std::string_view invoiceId)> markSent;
};

// What the application offers plugins beside the store. A missing function makes the matching part
// of the Plugin API refuse.
struct PluginHost {
  std::function<void(std::string_view message, std::string_view kind, const Json& options)> showNotice;
  std::function<void(std::string_view pluginId, std::string_view panelId, const Json& params)> openPanel;
  // `sectionKey` is a settings section's key, or `plugins` for the plugin list.
  std::function<void(std::string_view sectionKey, std::string_view focus)> openSettings;
  std::function<Result<PluginFiles>()> files;
  // Opens the week calendar on the entries, lit up.
  std::function<void(const std::vector<std::string>& entryIds)> showEntriesInCalendar;
  PluginInvoices invoices;
  // Restores a backup document without asking (safety backup first); answers the notice shown.
  std::function<Result<std::string>(const Json& document)> restoreBackup;
  // Makes the plain backup document of the workspace (with the device secrets when `credentials`)
  // away from the UI thread; `done` runs later on the UI thread.
  std::function<void(bool credentials, std::function<void(Result<Json>)> done)> createBackup;
  // Erases the data as "Delete all data" does, once the plugin's call has returned; the page starts
  // afresh. The registry goes with the workspace.
  std::function<Result<void>()> clearAll;
  // Runs `done` on the UI thread once the page has drawn what was sent to it so far.
  std::function<void(std::function<void()> done)> flushUi;
  // A compose ended: the page goes back to the panel it left for the provider's panel `providerKey`
  // when that one, or none, is still open, with `returnParams` when they are an object.
  std::function<void(std::string_view providerKey, const Json& returnParams)> composeEnded;
  PluginServices services;
};

// What runs for one plugin while it is switched on: its timers, and the token its pending callbacks
// hold. Switching the plugin off replaces it, which stops the timers and drops the callbacks.
struct PluginSession {
  PluginRegistry* registry = nullptr;
  std::string pluginId;
  std::map<std::uint64_t, std::unique_ptr<HostTimer>> timers;
  std::map<std::string, std::uint64_t, std::less<>> debounced; // name → timer id
  // Answers the plugin's code owes the application (a push in progress): refused if the session ends.
  std::vector<std::shared_ptr<ProviderReply>> owed;
  bool used = false; // a callback or a timer was bound to it
};

struct PluginRegistryContext {
  WorkspaceStore& store;
  const Clock& clock;
  const I18n& i18n;
  WorkspaceType workspaceType = WorkspaceType::self_managed;
  PluginHost host;
};

// Keeps the valid plugins of one main view in registration order and answers what they contribute:
// only plugins that are switched on and exist in the workspace's type take part. Every call into
// plugin code is guarded: a failure is recorded as a diagnostic, a safe default is used, and the
// application goes on.
class PluginRegistry {
public:
  PluginRegistry(PluginRegistryContext context, std::vector<PluginManifest> plugins);
  PluginRegistry(const PluginRegistry&) = delete;
  PluginRegistry& operator=(const PluginRegistry&) = delete;
  ~PluginRegistry();

  // ---- switches
  bool isRegistered(std::string_view pluginId) const;
  // The stored switch, else the manifest's `enabledByDefault`.
  bool isEnabled(std::string_view pluginId) const;
  // Whether the plugin exists in the active workspace's type.
  bool isAvailable(std::string_view pluginId) const;
  // Switches a plugin on or off: off is refused with the plugin's disable blocker, on with the
  // message of a failed availability check. Gives the notice to show.
  [[nodiscard]] Result<std::string> switchPlugin(std::string_view pluginId, bool on);
  // The plugin's reason against being switched off, or "".
  std::string getDisableBlocker(std::string_view pluginId);
  // The result of the plugin's availability check (available without one). Its texts are loaded first.
  PluginAvailability checkAvailability(std::string_view pluginId);

  // ---- what plugins contribute (JSON view models, labels translated)
  // The available plugins with name, description, icon, version, stability and switch.
  Json getPlugins() const;
  // Every registered plugin: id, name, version, stability, enabled.
  Json listAllPlugins() const;
  // Visible header actions, with `active`, `disabled` and `badge` read now.
  Json getHeaderActions();
  Json getEntryPanelActions() const;
  Json getCalendarDayActions() const;
  Json getPanels() const;
  Json getSettingsSections() const;
  // Visible header widgets: `key` (plugin id, colon, widget id), `pluginId`, `id`, `view`, `panelId`
  // (or null), `placement` (`beside-logo` or `panel-edge`) and `order`, sorted like actions. A
  // `visible` that fails keeps the widget shown.
  Json getHeaderWidgets();
  // The live-help entries of every plugin: `id` (prefixed with the plugin id), `pluginId`, `title`,
  // `body` and `live`, the text the entry's function adds now ("" without one; only contributing
  // plugins are asked).
  Json getHelp();
  // The home view of the first contributing plugin whose `workspaceHome` lists the workspace's
  // type: {`pluginId`, `view`}; null when none does.
  Json getWorkspaceHome() const;
  // The first plugin of this workspace, on or off, that declares the link key: {pluginId, panelId,
  // name, enabled}; null when none does.
  Json findLinkHandler(std::string_view key) const;
  // Runs a header action: opens its panel or calls its `onClick`. A failure of the code is refused
  // with its message (or "Plugin action failed") for the error notice.
  [[nodiscard]] Result<void> clickHeaderAction(std::string_view pluginId, std::string_view actionId);

  // ---- providers: calendar modes, calendar sync, entry tagging, mail compose
  // The calendar modes of contributing plugins: `key` (plugin id, colon, mode id), `pluginId`, `id`,
  // `label`, `icon`, `filtersLabel`, `editor`, `showEntriesInBackground`, `allowCreate`, and
  // `functions`, the names of the functions the mode offers.
  Json getCalendarModes() const;
  // Calls a mode's function with `args` and normalises what it answers. A failure is recorded; a
  // list function (`items`, `backgroundItems`, `contextMenu`, `filters`, `toolbarActions`) then
  // gives an empty list, any other function null. So does a function the mode does not offer.
  Json callCalendarMode(std::string_view key, std::string_view function, const Json& args);
  // The calendar sync of the first contributing plugin that offers one: `pluginId`, `label`,
  // `dayLabel`, `icon` and `pull` ({`panelId`, `label`, `icon`} or null); null when none does.
  Json getCalendarSync() const;
  // {`canPush`, `reasonKey`}; a failure cannot push.
  Json calendarSyncAvailability();
  // The sync's status of each given entry, by entry id; a failure gives an empty map.
  Json calendarSyncStatus(const Json& entries);
  // Pushes the entries; `done` gets the answer once there is one (at once from a provider that answers
  // at once). A failure is refused with its message; so is a push whose plugin is switched off, or
  // whose registry goes, before it answered.
  void calendarSyncPush(const Json& entryIds, std::function<void(Result<Json>)> done);
  // The entry tagging of the first contributing plugin that offers one: `pluginId`, `label`,
  // `icon`, `manager` (whether it opens a tag manager); null when none does. When several do, that
  // is recorded once.
  Json getEntryTagging();
  // Calls a function of the active tagging. The writes (`setEntryTags`, `addEntryTag`,
  // `removeEntryTag`, `setFilterTagIds` and the optional `copyEntryTags`) answer {`ok`, `error`}; a failing
  // write answers {false, `write-failed`}. `compatibility` answers {`readable`, `writable`, `reason`}, both
  // true when the plugin does not tell. A failed read gives null.
  Json callEntryTagging(std::string_view function, const Json& args);
  // The typed lookup of the active tagging, when it offers one; a failure is recorded and gives none.
  std::optional<EntryTagFilter> typedEntryTags();
  // The first contributing plugin that composes mail: {`pluginId`, `panelId`, `ready`}; null when
  // none does. Without a readiness check a provider is ready; a failing check is not.
  Json getMailComposeProvider();

  // The compose hand-off. `origin` asks the first contributing provider (not itself) to compose the
  // validated `request`; false when there is none. One compose is pending at a time; a new one
  // replaces it.
  [[nodiscard]] Result<bool> composeMail(std::string_view origin, const Json& request);
  // Whether `origin` may hand a compose to a provider that is ready.
  bool mailComposeAvailable(std::string_view origin);
  // The provider ends the pending compose `composeId` with its result: when sent, `mail:sent` goes to
  // the origin alone. False for any id but the pending one of that provider.
  bool completeCompose(std::string_view provider, std::string_view composeId, const Json& result);
  // The compose panel was left: a pending compose of that id ends as not sent.
  void abandonCompose(std::string_view composeId);

  // ---- what runs for plugins beyond one call
  // Ends the session of every plugin that no longer contributes: the answers of its pending requests
  // are dropped, its timers stop and its pending compose ends.
  void stopInactivePlugins();
  // The callback as it runs later: only while the plugin's session lasts (nothing of a plugin runs
  // once it is switched off or the registry is gone), guarded as `what`.
  template <class... Args>
  std::function<void(Args...)> bindToSession(std::string_view pluginId, std::string what,
                                             std::function<void(Args...)> callback);
  // Starts a host timer for the plugin (`plugin-timers-unavailable` without the host's). A timer with
  // a `debounce` name replaces the plugin's pending one of that name.
  [[nodiscard]] Result<std::uint64_t> startTimer(std::string_view pluginId, std::chrono::milliseconds delay,
                                                 bool repeat, std::function<void()> tick,
                                                 std::string_view debounce = {});
  void cancelTimer(std::string_view pluginId, std::uint64_t timerId);

  // ---- device secrets of a restored backup
  // The contributing plugins that can take over device secrets: {`pluginId`, `name`}.
  Json getSecretAdopters() const;
  // Offers each adopter its plugin's secrets (`secrets` maps plugin ids to them) and gives the ids
  // of those that took them over. A plugin without secrets is not asked; a failing one is recorded.
  std::vector<std::string> adoptDeviceSecrets(const Json& secrets, bool persistent);

  // ---- commands
  Json getCommands() const;
  // Finds a command by id or alias (trimmed, any letter case) and runs it.
  [[nodiscard]] Result<Json> executeCommand(std::string_view name, const Json& args,
                                            std::string_view rawCommand, std::string_view source = "plugin");

  // ---- hooks
  // Calls the handlers for `name` one after another in registration order (only `onlyPlugin`'s when
  // given), each with its own copy of the event; a failed handler gives null. Unknown names do nothing.
  std::vector<Json> emitHook(std::string_view name, const Json& payload,
                             std::optional<std::string_view> onlyPlugin = std::nullopt);

  // ---- texts
  enum class TextScope { enabled, all };
  // Loads the texts of the plugins for the current language and its fallback, each language once.
  void loadTexts(TextScope scope = TextScope::enabled);
  // A text by key: the plugins' texts first, then the application's.
  std::string translate(std::string_view key) const;

  // ---- plugin APIs and diagnostics
  [[nodiscard]] Result<PluginApi*> getPluginApi(std::string_view pluginId);
  // What the plugin's commands keep between calls while this registry lives.
  [[nodiscard]] Result<PluginCache*> getPluginCache(std::string_view pluginId);
  std::vector<PluginDiagnostic> getDiagnostics() const { return diagnostics_; }
  void record(std::string_view pluginId, std::string message, std::string cause);

  WorkspaceStore& store() const { return context_.store; }
  const PluginHost& host() const { return context_.host; }
  const Clock& clock() const { return context_.clock; }
  const I18n& i18n() const { return context_.i18n; }
  WorkspaceType workspaceType() const { return context_.workspaceType; }

private:
  struct Plugin {
    PluginManifest definition;
    std::vector<WorkspaceType> types;
    std::string textNamespace;
    std::set<Language> loadedLanguages;
    std::unique_ptr<PluginApi> api;
    PluginCache cache;
    std::shared_ptr<PluginSession> session;

    const Json& manifest() const { return definition.manifest; }
    const std::string& id() const;
  };
  using PluginList = std::vector<std::unique_ptr<Plugin>>;

  Plugin* find(std::string_view pluginId) const;
  // The first contributing plugin whose manifest declares `field`.
  Plugin* firstProvider(std::string_view field) const;
  bool contributes(const Plugin& plugin) const;
  void registerPlugin(PluginManifest definition);
  Json panelActions(std::string_view list) const;
  // Runs plugin code; a failure (an error or an exception) is recorded as `what` + " failed: " + message.
  template <class T, class Call>
  [[nodiscard]] Result<T> guarded(const Plugin& plugin, const std::string& what, Call call);
  bool readFlag(Plugin& plugin, const Json& action, std::string_view flag, bool fallback);
  void endSession(Plugin& plugin);
  static void refuseOwed(PluginSession& session);
  std::weak_ptr<PluginSession> sessionOf(std::string_view pluginId) const;
  // Runs a callback of a live session, unless its plugin stopped contributing (its session ends).
  void runInSession(PluginSession& session, const std::string& what, const std::function<void()>& call);
  void timerFired(PluginSession& session, std::uint64_t timerId, bool repeat,
                  const std::function<void()>& tick);

  struct PendingCompose {
    std::string id;
    std::string origin;
    Json ref;
    std::string provider;
    std::string providerKey;
    Json returnParams;
  };
  void endCompose(const PendingCompose& compose);

  PluginRegistryContext context_;
  PluginList plugins_;
  TextCatalogues texts_;
  std::vector<PluginDiagnostic> diagnostics_;
  bool severalTaggingRecorded_ = false;
  std::uint64_t nextTimerId_ = 1;
  std::optional<PendingCompose> compose_;
  std::uint64_t composeCounter_ = 0;
};

template <class... Args>
std::function<void(Args...)> PluginRegistry::bindToSession(std::string_view pluginId, std::string what,
                                                           std::function<void(Args...)> callback)
{
  // Holds the session weakly: a registry that went away took its sessions with it.
  return [session = sessionOf(pluginId), what = std::move(what),
          callback = std::move(callback)](Args... args) mutable {
    const auto live = session.lock();
    if (live)
      live->registry->runInSession(*live, what, [&] { callback(std::forward<Args>(args)...); });
  };
}

template <class T, class Call>
[[nodiscard]] Result<T> PluginRegistry::guarded(const Plugin& plugin, const std::string& what, Call call)
{
  Result<T> result = fail("pluginFailed", "Plugin code failed");
  try {
    result = call();
  } catch (const std::exception& thrown) {
    result = fail("exception", thrown.what());
  } catch (...) {
    result = fail("exception", "Unknown error");
  }
  if (!result)
    record(plugin.id(), what + " failed: " + result.error().message, result.error().code);
  return result;
}

} // namespace tallyhour
