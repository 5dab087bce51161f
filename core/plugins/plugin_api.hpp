#pragma once

#include "core/base/clock.hpp"
#include "core/base/error.hpp"
#include "core/crypto/device_secrets.hpp"
#include "core/i18n/i18n.hpp"
#include "core/json/json.hpp"
#include "core/plugins/host_services.hpp"
#include "core/plugins/plugin_cache.hpp"
#include "core/storage/plugin_files.hpp"
#include "core/store/store.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour {

class PluginRegistry;

// The one door through which a plugin's code reaches the workspace, bound to the plugin's id. Reads
// return copies and writes take copies, so a plugin never holds a reference into the state; every
// change goes through an operation of the store and fails with the store's refusal.
class PluginApi {
public:
  PluginApi(std::string pluginId, PluginRegistry& registry);
  PluginApi(const PluginApi&) = delete;
  PluginApi& operator=(const PluginApi&) = delete;

  const std::string& pluginId() const { return pluginId_; }

  // ---- reading
  Json getStateSnapshot() const;
  // The workspace itself, copied in constant time (its lists are shared until one side changes them),
  // for work that must see everything on a worker (see inBackground).
  WorkspaceState stateSnapshot() const;
  // The active workspace's type, which decides what it may show and change.
  WorkspaceType workspaceType() const;
  Json getProjects() const;
  Json getCustomers() const;
  Json getActivities() const;
  Json getEntries() const;
  bool hasEntry(std::string_view entryId) const;
  Json getInvoices() const;
  Json getCompany() const;
  [[nodiscard]] Result<Json> getProjectActivities(std::string_view projectId, bool includeArchived) const;

  // ---- this plugin's own data
  [[nodiscard]] Result<Json> getPluginSettings() const;
  [[nodiscard]] Result<void> setPluginSettings(Json settings);
  // For a plugin that keeps a typed form of large settings: the settings as they are now, without a
  // copy (null when there are none), read at once and never kept, for the next change of the
  // workspace may move them; and a change made in place, which costs what it touches.
  const Json* peekPluginSettings() const;
  [[nodiscard]] Result<void> updatePluginSettings(const std::function<void(Json& settings)>& change);
  // What this plugin's code keeps between calls while the registry lives (as commands get it).
  [[nodiscard]] Result<PluginCache*> cache() const;
  bool isPluginEnabled() const;
  // Whether another plugin takes part now: registered, switched on and part of this workspace's type.
  bool isPluginEnabled(std::string_view pluginId) const;
  [[nodiscard]] Result<void> setPluginEnabled(bool on);
  [[nodiscard]] Result<Json> getPluginData(std::string_view collection) const;
  [[nodiscard]] Result<Json> setPluginData(std::string_view collection, const Json& records);
  [[nodiscard]] Result<Json> putPluginRecord(std::string_view collection, const Json& record);
  [[nodiscard]] Result<bool> removePluginRecord(std::string_view collection, std::string_view recordId);

  // ---- the tracker: the store's operations, records in and out as JSON
  [[nodiscard]] Result<Json> startTimer(const TimerStart& start);
  [[nodiscard]] Result<Json> stopTimer();
  [[nodiscard]] Result<Json> restartEntry(std::string_view entryId);
  [[nodiscard]] Result<Json> addEntry(const NewEntry& entry);
  // Many new entries as one change (see WorkspaceStore::addEntries).
  [[nodiscard]] Result<EntriesAdded> addEntries(const std::vector<NewEntry>& entries);
  [[nodiscard]] Result<Json> updateEntry(std::string_view entryId, const Json& changes);
  [[nodiscard]] Result<void> deleteEntry(std::string_view entryId);
  // Several entries' times changed and others removed in one change (a merge, entries moved along).
  [[nodiscard]] Result<void> reshapeEntries(const std::vector<EntryReshape>& reshaped,
                                            const std::vector<std::string>& removed);
  [[nodiscard]] Result<Json> addProject(std::string_view name);
  [[nodiscard]] Result<Json> updateProject(std::string_view projectId, const Json& changes);
  [[nodiscard]] Result<void> selectProject(std::string_view projectId);
  [[nodiscard]] Result<void> deleteProject(std::string_view projectId);
  [[nodiscard]] Result<Json> getProjectBudgetStatus(std::string_view projectId) const;
  [[nodiscard]] Result<Json> setActivityScope(std::string_view scope);
  [[nodiscard]] Result<Json> addActivity(std::string_view projectId, std::string_view name,
                                         std::optional<bool> billable, const Json& hourlyRate);
  [[nodiscard]] Result<Json> updateActivity(std::string_view activityId, const Json& changes);
  [[nodiscard]] Result<Json> archiveActivity(std::string_view activityId);
  [[nodiscard]] Result<void> deleteActivity(std::string_view activityId);
  [[nodiscard]] Result<Json> addCustomer(const NewCustomer& customer);
  [[nodiscard]] Result<Json> updateCustomer(std::string_view customerId, const Json& changes);
  [[nodiscard]] Result<void> deleteCustomer(std::string_view customerId);
  [[nodiscard]] Result<Json> saveCompany(const Json& changes);
  Json saveSettings(const Json& changes);
  [[nodiscard]] Result<void> clearOrphanInvoiceFlag(std::string_view entryId);
  MasterDataSyncCounts syncManagedMasterData(const Json& catalog, bool keepRates);
  EntrySyncCounts syncManagedEntries(const Json& items);
  LockSyncCounts syncExternalLocks(const std::vector<std::string>& entryIds);
  // The invoice operations, refused with "Invoice API is not available" where the application has
  // none: create (`entryIds` a list of ids, or null for every open entry), cancel, mark as sent.
  [[nodiscard]] Result<Json> createInvoice(std::string_view projectId, const Json& entryIds);
  [[nodiscard]] Result<Json> deleteInvoice(std::string_view invoiceId);
  [[nodiscard]] Result<Json> markInvoiceSent(std::string_view invoiceId);
  // Any plugin's switch, as the store keeps it.
  [[nodiscard]] Result<void> setPluginEnabled(std::string_view pluginId, bool on);

  // ---- group `files`: this plugin's text files in the active workspace
  class Files {
  public:
    explicit Files(PluginApi& api) : api_(api) {}
    [[nodiscard]] Result<void> put(std::string_view name, std::string_view text);
    [[nodiscard]] Result<std::optional<std::string>> get(std::string_view name);
    [[nodiscard]] Result<Json> list(std::string_view prefix);
    [[nodiscard]] Result<void> remove(std::string_view name);

  private:
    [[nodiscard]] Result<PluginFiles> open() const;

    PluginApi& api_;
  };
  Files files() { return Files(*this); }

  // ---- group `workspaces`: refused with "Workspace API is not available" until this build
  // manages several workspaces.
  class Workspaces {
  public:
    [[nodiscard]] Result<Json> list() const;
    [[nodiscard]] Result<Json> active() const;
    [[nodiscard]] Result<Json> create(const Json& workspace);
    [[nodiscard]] Result<void> rename(std::string_view id, std::string_view name);
    [[nodiscard]] Result<void> archive(std::string_view id);
    [[nodiscard]] Result<void> restore(std::string_view id);
    [[nodiscard]] Result<void> remove(std::string_view id);
    [[nodiscard]] Result<void> switchTo(std::string_view id);
  };
  Workspaces workspaces() const { return {}; }

  // ---- group `app`
  class App {
  public:
    explicit App(PluginApi& api) : api_(api) {}
    // Opens one of this plugin's panels with its parameters.
    [[nodiscard]] Result<void> openPanel(std::string_view panelId, const Json& params);
    // Opens this plugin's settings section, or the plugin list when it has no such section.
    [[nodiscard]] Result<void> openSettings(std::string_view sectionId, std::string_view focus);
    // Replaces the workspace with a backup document, as "Restore everything" does but without the
    // dialogs: the safety backup comes first, a refusal leaves everything as it was.
    [[nodiscard]] Result<void> restoreBackup(const Json& document);
    // Opens the week calendar on the entries, lit up.
    [[nodiscard]] Result<void> showEntriesInCalendar(const std::vector<std::string>& entryIds);
    // The plain backup document of the workspace, made away from the UI thread; with the device
    // secrets only when `credentials`.
    [[nodiscard]] Result<void> createBackup(bool credentials, std::function<void(Result<Json>)> done);
    // Erases all data as "Delete all data" does, once this call has returned: the page starts afresh
    // and nothing of this plugin runs afterwards.
    [[nodiscard]] Result<void> clearAll();
    // `done` runs once the page has drawn what it was sent until now.
    [[nodiscard]] Result<void> flushUi(std::function<void()> done);
    // Whether a compose can be handed to a plugin that composes mail and is ready.
    bool mailComposeAvailable();
    // Hands a compose request to the plugin that composes mail, which opens its compose panel. The
    // request is refused when invalid (`invalidComposeRequest`, with the rule's message); false when
    // no other plugin composes mail.
    [[nodiscard]] Result<bool> composeMail(const Json& request);
    // The provider ends the pending compose with its result ({`sent`, `mock`, `to`, `cc`}); false
    // for any id but the pending one of this plugin.
    bool completeCompose(std::string_view composeId, const Json& result);

  private:
    PluginApi& api_;
  };
  App app() { return App(*this); }

  // ---- work that finishes later: callbacks run on the UI thread, and only while this plugin is
  // switched on; once it is off they never run.
  // Starts an HTTPS exchange on a worker; `done` gets the answer or the failure.
  [[nodiscard]] Result<void> request(PluginHttpRequest request, PluginHttpDone done);
  // Runs `work` on a worker (it must not touch the Plugin API); what it returns runs afterwards on the
  // UI thread.
  using BackgroundWork = std::function<std::function<void()>()>;
  [[nodiscard]] Result<void> inBackground(BackgroundWork work);
  // Reads a local git repository's commits for a window (`repoPath`, `since`, `until`) on a worker;
  // `done` gets the reader's answer or its failure code.
  [[nodiscard]] Result<void> readGitLog(Json request, std::function<void(Result<Json>)> done);
  // Whether the host can read git repositories (the desktop app can).
  bool canReadGitLog() const;

  // Timers the host runs for this plugin; all stop when it is switched off.
  using TimerId = std::uint64_t;
  class Timers {
  public:
    explicit Timers(PluginApi& api) : api_(api) {}
    // `tick` every `interval` (at least 10 ms).
    [[nodiscard]] Result<TimerId> every(std::chrono::milliseconds interval, std::function<void()> tick);
    // `fire` once after `delay`.
    [[nodiscard]] Result<TimerId> after(std::chrono::milliseconds delay, std::function<void()> fire);
    // `fire` once after `delay`, replacing the pending timer of the same name: it runs once the calls
    // have paused for `delay`.
    [[nodiscard]] Result<TimerId> debounce(std::string_view name, std::chrono::milliseconds delay,
                                           std::function<void()> fire);
    void cancel(TimerId timer);

  private:
    PluginApi& api_;
  };
  Timers timers() { return Timers(*this); }

  // ---- groups `settingsKeys` (the persistent settings store) and `temporaryKeys` (emptied when the
  // application closes): this plugin's keys, stored as its id, a dot and the name, in this workspace.
  // A name is 1 to 200 characters of letters, digits, `.`, `_` and `-`.
  class Keys {
  public:
    enum class Store { settings, temporary };
    Keys(PluginApi& api, Store store) : api_(api), store_(store) {}
    [[nodiscard]] Result<std::optional<std::string>> get(std::string_view name) const;
    [[nodiscard]] Result<void> set(std::string_view name, std::string_view value);
    [[nodiscard]] Result<void> remove(std::string_view name);
    // The names this plugin has stored in this workspace, sorted.
    [[nodiscard]] Result<std::vector<std::string>> names() const;

  private:
    [[nodiscard]] Result<KeyValueStore*> open() const;
    [[nodiscard]] Result<std::string> key(std::string_view name) const;

    PluginApi& api_;
    Store store_;
  };
  Keys settingsKeys() { return Keys(*this, Keys::Store::settings); }
  Keys temporaryKeys() { return Keys(*this, Keys::Store::temporary); }

  // ---- group `downloads`
  class Downloads {
  public:
    explicit Downloads(PluginApi& api) : api_(api) {}
    // Saves the bytes in the download folder under a free name made from `fileName`; the path.
    [[nodiscard]] Result<std::string> save(std::string_view fileName, std::string_view bytes);
    // Opens a file of the download folder with the desktop's application for it.
    [[nodiscard]] Result<void> open(std::string_view path, std::function<void(Result<void>)> done);

  private:
    PluginApi& api_;
  };
  Downloads downloads() { return Downloads(*this); }

  // ---- group `secrets`: this plugin's device secrets, kept in the workspace state only while it
  // is encrypted at rest.
  class Secrets {
  public:
    explicit Secrets(PluginApi& api) : api_(api) {}
    // Whether they may be kept now (a data key is loaded).
    bool allowed() const;
    // The stored secrets; an empty object when there are none or they may not be kept now.
    [[nodiscard]] Result<Json> get() const;
    // Refused with `device-secrets-not-allowed` unless allowed.
    [[nodiscard]] Result<void> set(const Json& secrets);
    // Whether there were any.
    [[nodiscard]] Result<bool> remove();

  private:
    [[nodiscard]] Result<EncryptedStorage> storage() const;

    PluginApi& api_;
  };
  Secrets secrets() { return Secrets(*this); }

  // ---- other
  // The application's clock and its texts in the interface language, for hooks and commands that
  // stamp records or answer in words.
  const Clock& clock() const;
  const I18n& i18n() const;
  void showNotice(std::string_view message, std::string_view kind, const Json& options);

  class Commands {
  public:
    explicit Commands(PluginApi& api) : api_(api) {}
    Json list() const;
    [[nodiscard]] Result<Json> execute(std::string_view name, const Json& args);

  private:
    PluginApi& api_;
  };
  Commands commands() { return Commands(*this); }

  class Plugins {
  public:
    explicit Plugins(const PluginApi& api) : api_(api) {}
    // Every registered plugin: id, translated name, version, stability and its switch.
    Json list() const;

  private:
    const PluginApi& api_;
  };
  Plugins plugins() const { return Plugins(*this); }

private:
  WorkspaceStore& store() const;
  // Refused unless the plugin is switched on and exists in this workspace.
  [[nodiscard]] Result<void> requireActive() const;

  std::string pluginId_;
  PluginRegistry& registry_;
};

} // namespace tallyhour
