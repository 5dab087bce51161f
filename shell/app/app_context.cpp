/*
 * Holds everything one window's commands work on, tying storage, the lock, the active workspace's
 * store, its plugin registry and the idle reminder to the page. The constructor only reads the
 * boot preferences. start() builds the store, hooks its change, flag and hook listeners, takes a
 * snapshot, begins the idle reminder, attaches storage and then builds the plugins. Each store
 * change flows through publishChange into a fresh snapshot and a `changed` event, and each hook
 * flows through publishHook to the reminder, the page and the plugins. The plugin host's callbacks
 * reach store_ and plugins_ through `this`, so they rely on the workspace being open.
 */
#include "shell/app/app_context.hpp"

#include "billing/invoices/invoice_store.hpp"
#include "billing/invoices/tag_filter.hpp"
#include "core/backup/backup_document.hpp"
#include "core/backup/backup_target.hpp"
#include "core/backup/restore.hpp"
#include "core/base/log.hpp"
#include "core/storage/data_folder.hpp"
#include "core/storage/storage_keys.hpp"
#include "core/tags/tag_filter_source.hpp"
#include "plugins/registered_plugins.hpp"
#include "shell/app/plugin_services.hpp"
#include "shell/bridge/commands.generated.hpp"

#include <array>
#include <cassert>
#include <string>
#include <vector>

namespace tallyhour::shell {
namespace {

// Commands of the core that run without an open workspace: preferences and pure checks. The idle
// reminder's commands need one: the reminder begins with it.
constexpr std::array<std::string_view, 3> commandsWithoutWorkspace = {"core.setLanguage", "core.setTheme",
                                                                      "core.acceptLogo"};

// Only the core's own prefixes are gated, so a command like `tagging.x` returns false here; plugin
// commands are refused in pluginCommandContext instead. For example, `core.setTheme` is false and
// any other `core.` name is true.
bool needsWorkspace(std::string_view command)
{
  if (!command.starts_with("core.") && !command.starts_with("query.") && !command.starts_with("idle."))
    return false;
  for (const auto name : commandsWithoutWorkspace) {
    if (command == name)
      return false;
  }
  return true;
}

} // namespace

// Members initialise in declaration order: storage_ comes before post_, so `post` is still intact
// when StorageContext receives it, and it is moved into post_ only afterwards.
AppContext::AppContext(std::filesystem::path dataFolder, WindowServices& window, PostTask post,
                       PostTask background)
    : codec_(guardLoadedKey), window_(window),
      storage_(StorageContext{dataFolder, clock_, i18n_, codec_, post}),
      security_(storage_, codec_, dataFolder / settingsStoreFile), post_(std::move(post)),
      background_(std::move(background))
{
  auto settings = storage_.settings();
  // A failed read does not stop construction: the preferences are then read from a null store,
  // with the desktop theme as the fallback.
  if (!settings)
    logFailure("The preferences could not be read:", settings.error());
  preferences_ =
      readBootPreferences(settings ? *settings : nullptr, [&window] { return window.desktopTheme(); });
  i18n_.setLanguage(preferences_.language);
}

Result<StartReport> AppContext::start(StartMode mode)
{
  auto locked = security_.locked();
  if (!locked)
    return std::unexpected(locked.error());
  // A lock check that itself failed passes its error up unchanged; only a confirmed lock gives
  // `app-locked`.
  if (*locked)
    return fail("app-locked", "The app is locked; unlock it with the app password first");
  // A new start detaches storage from the old store first; the old store goes with it.
  auto loaded = storage_.initialise(mode);
  // The registry goes before the store it works on, and the following refresh drops the snapshot,
  // since store_ is now empty.
  plugins_.reset();
  store_.reset();
  refreshSnapshot();
  if (!loaded) {
    // Only a corrupt store is remembered for discardCorrupt. Any other failure leaves an earlier
    // remembered one in place.
    if (loaded.error().code == "storage-corrupt")
      corrupt_ = loaded.error();
    return std::unexpected(loaded.error());
  }
  corrupt_.reset();
  workspaceType_ = loaded->workspace.type;
  // The listeners are set before the first refresh and before storage attaches, so no change goes
  // unpublished.
  store_.emplace(std::move(loaded->state), WorkspaceStore::Services{clock_, ids_, i18n_, workspaceType_});
  store_->setChangeListener([this](const StateChange& change) { publishChange(change); });
  store_->setFlagListener([this] {
    window_.emit("flags", Json{{"persistFailed", store_->persistFailed()},
                               {"storageDegraded", store_->storageDegraded()}});
  });
  store_->setHookListener([this](std::string_view name, const Json& payload) { publishHook(name, payload); });
  // plugins_ is still empty here, so this snapshot carries no tag filter until the next refresh.
  refreshSnapshot();
  idle_.emplace(clock_.now(), idleThresholdMinutes(store_->state().settings));
  storage_.attach(*store_);
  startPlugins();
  return StartReport{storage_.status(), loaded->migrated};
}

void AppContext::closeWorkspace()
{
  // Storage detaches first so that nothing is written from a store that is being torn down.
  // Pending flushUi waits are dropped without being called.
  storage_.detach();
  flushes_.clear();
  plugins_.reset();
  store_.reset();
  refreshSnapshot();
  timesheetResults_.forget();
}

void AppContext::lock()
{
  // A flush happens only while a workspace is open; lock() on a closed app just closes and locks.
  if (store_)
    storage_.flush();
  // Nothing of the workspace stays readable behind the lock screen.
  closeWorkspace();
  // Only now: a save still sealing under the key must not end up written plain.
  security_.lock();
}

Result<void> AppContext::resetApp()
{
  closeWorkspace();
  return security_.resetApp();
}

Result<void> AppContext::deleteAllData()
{
  closeWorkspace();
  // If clearing fails, the error returns early and the data key is kept.
  TRY(storage_.clearEverything());
  codec_.swapKey(std::nullopt);
  return {};
}

void AppContext::releaseInBackground(WorkspaceStore::PreparedState replaced)
{
  // Held by the task alone, so its last reference goes on the worker.
  auto held = std::make_shared<WorkspaceStore::PreparedState>(std::move(replaced));
  // The worker task holds the only shared_ptr, so the replaced state is destroyed off the UI
  // thread.
  background_([held = std::move(held)]() mutable { held.reset(); });
}

std::optional<DataEncryption> AppContext::dataEncryption()
{
  // This returns nullopt when there is no key, the settings are unreadable, no parameters are
  // stored, or the stored parameters don't parse.
  auto key = codec_.keyCopy();
  auto settings = storage_.settings();
  if (!key || !settings)
    return std::nullopt;
  const auto stored = (*settings)->get(storage_keys::dataCrypto);
  // `!stored` means the read failed; `!*stored` means the key is absent.
  if (!stored || !*stored)
    return std::nullopt;
  auto params = parseDataCryptoParams(**stored);
  if (!params)
    return std::nullopt;
  return DataEncryption{std::move(*key), std::move(*params)};
}

std::optional<std::string> AppContext::backupFolder()
{
  auto settings = storage_.settings();
  if (!settings)
    return std::nullopt;
  auto stored = (*settings)->get(storage_keys::backupFolder);
  // An empty stored string counts as no folder set.
  if (!stored || !*stored || (*stored)->empty())
    return std::nullopt;
  return std::move(**stored);
}

Result<void> AppContext::setBackupFolder(std::optional<std::string_view> folder)
{
  auto settings = TRY(storage_.settings());
  // A nullopt folder removes the stored key rather than writing an empty value.
  return folder ? settings->set(storage_keys::backupFolder, *folder)
                : settings->remove(storage_keys::backupFolder);
}

Result<void> AppContext::discardCorrupt(Storage::RawSaved rawSaved)
{
  if (!corrupt_)
    return fail("corrupt-not-set-aside", "There is no unreadable stored data to set aside");
  auto done = storage_.setCorruptAside(*corrupt_, rawSaved);
  // corrupt_ is kept when setting aside fails, so the user can try again.
  if (done)
    corrupt_.reset();
  return done;
}

std::optional<Reply> AppContext::refuseBeforeStart(std::string_view command) const
{
  if (started() || !needsWorkspace(command))
    return std::nullopt;
  return refusal(Error{"storage-not-initialized", "Storage has not been initialised", {}});
}

void AppContext::checkForExternalChanges()
{
  if (started())
    storage_.checkForExternalChanges();
}

void AppContext::waitForExternalChanges()
{
  storage_.waitForAdoption();
}

bool AppContext::flush()
{
  return storage_.flush();
}

WorkspaceStore& AppContext::store()
{
  assert(store_ && "the bridge refuses workspace commands before a start");
  return *store_;
}

PluginRegistry& AppContext::plugins()
{
  assert(plugins_ && "the bridge refuses workspace commands before a start");
  return *plugins_;
}

void AppContext::startPlugins()
{
  // The host's callbacks capture `this`, so the registry must not outlive this context. The
  // `plugins_` member order guarantees that.
  plugins_.emplace(PluginRegistryContext{*store_, clock_, i18n_, workspaceType_, pluginHost()},
                   registeredPlugins());
  plugins_->loadTexts();
}

PluginHost AppContext::pluginHost()
{
  PluginHost host{
      [this](std::string_view message, std::string_view kind, const Json& options) {
        window_.emit("pluginNotice", Json{{"message", message}, {"kind", kind}, {"options", options}});
      },
      [this](std::string_view pluginId, std::string_view panelId, const Json& params) {
        // The panel key joins both ids. For example, plugin `tallyhour.tagging` with panel `list`
        // gives `tallyhour.tagging:list`.
        window_.emit("pluginPanel",
                     Json{{"key", std::string(pluginId) + ":" + std::string(panelId)}, {"params", params}});
      },
      [this](std::string_view sectionKey, std::string_view focus) {
        window_.emit("openSettings", Json{{"section", sectionKey}, {"focus", focus}});
      },
      [this] { return storage_.files(); },
      [this](const std::vector<std::string>& entryIds) {
        window_.emit("showEntriesInCalendar", Json{{"entryIds", entryIds}});
      },
      PluginInvoices{[this](std::string_view projectId, const Json& entryIds) {
                       // The entry filter also consults the registry, so the active plugins shape
                       // which entries are invoiced.
                       return InvoiceStore(*store_).createInvoice(
                           projectId, invoiceEntryFilter(*store_, *plugins_, projectId, entryIds));
                     },
                     [this](std::string_view invoiceId) -> Result<Json> {
                       auto canceled = TRY(InvoiceStore(*store_).deleteInvoice(invoiceId));
                       // A missing invoice is a refusal, not an empty success.
                       if (!canceled)
                         return std::unexpected(invoiceError(*store_, "invoiceNotFound"));
                       return std::move(*canceled);
                     },
                     [this](std::string_view invoiceId) {
                       return InvoiceStore(*store_).markInvoiceSent(invoiceId, std::nullopt);
                     }},
      [this](const Json& document) { return restoreForPlugin(document); }};
  host.createBackup = [this](bool credentials, std::function<void(Result<Json>)> done) {
    backupForPlugin(credentials, std::move(done));
  };
  host.clearAll = [this]() -> Result<void> {
    // The registry goes with the workspace: not while the plugin's call is still running.
    post_([this] { clearAllForPlugin(); });
    return {};
  };
  host.flushUi = [this](std::function<void()> done) {
    // Ids start at 1 and grow with each request; uiFlushed matches them back to the waiting
    // callback.
    const std::int64_t id = ++nextFlush_;
    flushes_.emplace(id, std::move(done));
    window_.emit("flushUi", Json{{"id", id}});
  };
  host.composeEnded = [this](std::string_view providerKey, const Json& returnParams) {
    window_.emit("composeEnded", Json{{"providerKey", providerKey}, {"returnParams", returnParams}});
  };
  host.services = pluginServices({post_, background_, {}, [this] { return window_.downloadFolder(); }});
  host.services.settingsStore = [this] { return storage_.settings(); };
  host.services.temporaryStore = [this] { return &storage_.session(); };
  const WorkspaceEntry& workspace = storage_.activeWorkspace();
  // The default workspace gets no suffix; a workspace with id `w2` gets `@w2`.
  host.services.workspaceKeySuffix = workspace.isDefault() ? "" : "@" + workspace.id;
  host.services.encryptedStorage = [this] { return codec_.hasKey(); };
  return host;
}

void AppContext::backupForPlugin(bool credentials, std::function<void(Result<Json>)> done)
{
  // If the files can't be collected, the backup proceeds with an empty file list.
  BackupOptions options{
      credentials ? Credentials::included : Credentials::excluded,
      collectBackupFiles([this] { return storage_.files(); }).value_or(std::vector<BackupFile>{}),
      storage_.activeWorkspace(),
      BackupPreferences{std::string(languageCode(i18n_.language())), preferences_.theme}, clock_.now()};
  // The options and state are gathered on the UI thread; building and serialising run on the
  // worker, and `done` is posted back to the UI thread.
  background_([post = post_, state = store_->state(), options = std::move(options),
               done = std::move(done)]() mutable {
    Json document = Json::parse(plainBackupText(createBackup(state, options)));
    post([done = std::move(done), document = std::move(document)]() mutable { done(std::move(document)); });
  });
}

void AppContext::clearAllForPlugin()
{
  const auto cleared = deleteAllData();
  // The page receives null on success or the failure's message.
  window_.emit("dataCleared", Json{{"error", cleared ? Json(nullptr) : Json(cleared.error().message)}});
}

void AppContext::uiFlushed(std::int64_t id)
{
  const auto waiting = flushes_.find(id);
  // Unknown ids are ignored, such as a repeated report or a report after closeWorkspace cleared
  // the map.
  if (waiting == flushes_.end())
    return;
  auto done = std::move(waiting->second);
  // The entry is erased before `done` runs, so `done` may start another flush without touching a
  // stale iterator.
  flushes_.erase(waiting);
  done();
}

Result<PluginCommandContext> AppContext::pluginCommandContext(std::string_view pluginId)
{
  if (!started())
    return fail("storage-not-initialized", "Storage has not been initialised");
  // The registry decides whether the plugin is usable; its refusal passes up unchanged.
  auto target = TRY(pluginCommandTarget(*plugins_, pluginId));
  return PluginCommandContext{.api = target.api,
                              .cache = target.cache,
                              .store = *store_,
                              .i18n = i18n_,
                              .clock = clock_,
                              .revision = snapshotRevision_,
                              .settings = [this] { return storage_.settings(); }};
}

Result<std::string> AppContext::restoreForPlugin(const Json& document)
{
  // A restore is refused while a backup job runs, keeping the two apart.
  if (backups_.busy())
    return fail("backup-busy", "Another backup or restore is running");
  ShellBackupTarget target(backupFolder(), window_.downloadFolder());
  const auto encryption = dataEncryption();
  // The encryption pointer refers to a local that lives until this function returns, which
  // outlasts restoreBackupDocument.
  RestoreServices services{*store_,
                           storage_.activeWorkspace(),
                           [this] { return storage_.files(); },
                           [this] { return flush(); },
                           target,
                           encryption ? &*encryption : nullptr,
                           BackupPreferences{std::string(languageCode(i18n_.language())), preferences_.theme},
                           {}};
  auto outcome = TRY(restoreBackupDocument(document, services));
  if (outcome.replaced)
    releaseInBackground(std::move(*outcome.replaced));
  if (outcome.language)
    (void)setLanguage(*outcome.language);
  if (outcome.theme)
    (void)setTheme(*outcome.theme);
  // The page closes its dialogs and follows the preferences.
  window_.emit("restored",
               Json{{"notice", outcome.notice},
                    {"language", outcome.language ? Json(languageCode(*outcome.language)) : Json(nullptr)},
                    {"theme", outcome.theme ? Json(*outcome.theme) : Json(nullptr)}});
  return outcome.notice;
}

void AppContext::emitPluginHook(std::string_view name, const Json& payload)
{
  // The plugins' answer is discarded; with no workspace open the hook goes nowhere.
  if (plugins_)
    (void)plugins_->emitHook(name, payload);
}

IdleReminder& AppContext::idleReminder()
{
  assert(idle_ && "the bridge refuses workspace commands before a start");
  // The threshold is re-read on every access, so a settings change takes effect the next time the
  // reminder is used.
  idle_->setThreshold(idleThresholdMinutes(store().state().settings));
  return *idle_;
}

Result<void> AppContext::setTheme(std::string_view theme)
{
  // Only these two names are accepted. Anything else is refused with the name itself as the
  // message.
  if (theme != "dark" && theme != "light")
    return fail("invalidTheme", std::string(theme));
  // The preference and the page change before storing, so a failed write still leaves the new
  // theme showing.
  preferences_.theme = std::string(theme);
  window_.bootPreferencesChanged();
  auto settings = storage_.settings();
  if (!settings)
    return std::unexpected(settings.error());
  return storeTheme(**settings, theme);
}

Result<void> AppContext::setLanguage(Language language)
{
  i18n_.setLanguage(language);
  preferences_.language = language;
  // The snapshot carries the language, so it is taken anew, and this also advances
  // stateRevision().
  refreshSnapshot();
  if (plugins_)
    plugins_->loadTexts();
  window_.bootPreferencesChanged();
  auto settings = storage_.settings();
  if (!settings)
    return std::unexpected(settings.error());
  return storeLanguage(**settings, language);
}

void AppContext::publishChange(const StateChange& change)
{
  refreshSnapshot();
  // A switch may have changed anywhere (a restore, another window): nothing of a plugin that is off runs.
  if (plugins_)
    plugins_->stopInactivePlugins();
  Json keys = Json::array();
  // The records that changed, for the keys where they are known: a view whose rows none of them
  // touches need not ask again.
  Json ids = Json::object();
  // A change of two keys where only the first knows its ids yields two names in `keys` and one
  // member in `ids`.
  for (const StateKey key : change.keys()) {
    keys.push_back(stateKeyName(key));
    if (const auto recordIds = change.ids(key))
      ids[std::string(stateKeyName(key))] = std::vector<std::string>(recordIds->begin(), recordIds->end());
  }
  window_.emit("changed",
               Json{{"revision", ++revision_}, {"keys", std::move(keys)}, {"ids", std::move(ids)}});
}

std::optional<WorkspaceSnapshot> AppContext::snapshot() const
{
  const std::scoped_lock lock(snapshotMutex_);
  // This copies under the lock, so workers never see a half-swapped snapshot.
  return snapshot_;
}

void AppContext::refreshSnapshot()
{
  std::optional<WorkspaceSnapshot> next;
  if (store_) {
    // Only an active filter goes along: the views on workers need nothing else of the tags.
    EntryTagFilter tags = plugins_ ? activeTagFilter(*plugins_) : EntryTagFilter();
    // The revision advances only while a workspace is open; clearing the snapshot leaves it
    // unchanged.
    next = WorkspaceSnapshot{store_->state(), storage_.activeWorkspace(), i18n_.language(),
                             ++snapshotRevision_, tags.active() ? std::move(tags) : EntryTagFilter()};
  }
  const std::scoped_lock lock(snapshotMutex_);
  // The old one goes after the lock is released: whatever it held alone is freed outside it.
  std::swap(snapshot_, next);
}

void AppContext::publishHook(std::string_view name, const Json& payload)
{
  // The reminder measures an absence from the timer's start on, and forgets it when the timer stops.
  if (name == "timer:started")
    idle_->timerStarted(payload["timer"].value("startedAt", clock_.now()));
  if (name == "timer:stopped")
    idle_->timerStopped();
  window_.emit("hook", Json{{"name", name}, {"payload", payload}});
  emitPluginHook(name, payload);
}

Result<void> AppContext::setAutomationNow(std::int64_t now)
{
  // Clock shifting is refused until automationStarted has run.
  if (!clock_.shiftAllowed())
    return fail("automation-only", "The clock can only be set during a WebDriver session");
  clock_.setNow(now);
  return {};
}

Reply codeRefusal(const Error& error)
{
  // Only the code reaches the page; the error's message is dropped.
  return Reply::failure(Json(error.code));
}

} // namespace tallyhour::shell
