#pragma once

#include "core/base/clock.hpp"
#include "core/base/ids.hpp"
#include "core/i18n/i18n.hpp"
#include "core/plugins/plugin_commands.hpp"
#include "core/plugins/registry.hpp"
#include "core/storage/data_key_codec.hpp"
#include "core/storage/preferences.hpp"
#include "core/storage/storage.hpp"
#include "core/store/store.hpp"
#include "core/timer/idle_reminder.hpp"
#include "core/timesheet/timesheet_results.hpp"
#include "core/workspaces/capabilities.hpp"
#include "shell/app/automation_clock.hpp"
#include "shell/app/backup_jobs.hpp"
#include "shell/app/security.hpp"
#include "shell/bridge/bridge.hpp"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour::shell {

// A kind of file the file dialog offers: its name and the file-name patterns (`*.csv`) and media
// types (`text/csv`) that belong to it.
struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;
  std::vector<std::string> mimeTypes;

  bool operator==(const FileFilter&) const = default;
};

// What the commands need from the window; the GTK shell implements it, tests replace it.
class WindowServices {
public:
  virtual ~WindowServices() = default;
  virtual bool isFullscreen() = 0;
  virtual void setFullscreen(bool fullscreen) = 0;
  virtual void close() = 0;
  // The chosen absolute folder, or nullopt when the user cancels.
  virtual std::optional<std::string> chooseFolder(const std::string& title) = 0;
  // The chosen absolute path of an existing file, offered through `filters`, or nullopt when the
  // user cancels.
  virtual std::optional<std::string> chooseFile(const std::string& title,
                                                const std::vector<FileFilter>& filters) = 0;
  // The page reports its first screen drawn.
  virtual void ready() = 0;
  // Pushes an event to the page.
  virtual void emit(std::string_view event, const Json& payload) = 0;
  // The theme or language changed: a page loaded later in this run (a reload after "Lock now" or
  // a workspace switch) must paint with the new ones from its first frame.
  virtual void bootPreferencesChanged() = 0;
  // The desktop's light or dark preference (`light` or `dark`), for a user who never chose a theme.
  virtual std::string desktopTheme() = 0;
  // Where downloads go; nullopt when the desktop names no usable folder.
  virtual std::optional<std::filesystem::path> downloadFolder() = 0;
};

// The workspace as of its last change, with the language of the texts, for commands that work on
// everything on a worker while the store goes on changing.
struct WorkspaceSnapshot {
  WorkspaceState state;
  WorkspaceEntry workspace;
  Language language;
  std::int64_t revision; // grows with every snapshot taken
  EntryTagFilter tags;   // the global tag filter while one is active
};

struct StartReport {
  StorageStatus status;
  bool migrated = false;
};

// Everything the commands of one running window work on: the storage on the data folder and, once
// it has started, the store of the active workspace.
class AppContext {
public:
  // `post` runs a task later on this (the UI) thread and may be called from any thread;
  // `background` runs one on a worker.
  AppContext(std::filesystem::path dataFolder, WindowServices& window, PostTask post, PostTask background);
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  // Opens storage and loads the active workspace. From then on the core's commands run on it, every
  // change is saved and changes other processes store reach the page. A failed start leaves no
  // workspace open; an unreadable state is remembered for discardCorrupt. `app-locked` while the
  // app password has not been given (see Security::locked).
  [[nodiscard]] Result<StartReport> start(StartMode mode);
  // Closes the workspace after writing what is pending and forgets the data key: "Lock now".
  void lock();
  // The lock screen's reset: erases all data and the app password; no workspace is open after.
  [[nodiscard]] Result<void> resetApp();
  // "Delete all data" of the only workspace: erases the data and forgets the data key; the app
  // password and the backup folder stay. No workspace is open after.
  [[nodiscard]] Result<void> deleteAllData();
  bool started() const { return store_.has_value(); }
  // Sets aside the unreadable data that made the last start fail (`corrupt-not-set-aside` when
  // there is none or it could not be copied).
  [[nodiscard]] Result<void> discardCorrupt(Storage::RawSaved rawSaved);
  // The refusal for a command that needs the workspace while none is open.
  std::optional<Reply> refuseBeforeStart(std::string_view command) const;
  // Called periodically: adopts what other processes wrote (through a posted task).
  void checkForExternalChanges();
  // Blocks until an adoption under way has posted its result.
  void waitForExternalChanges();
  // Waits until the last change is written; false when it could not be.
  bool flush();

  WorkspaceStore& store();
  // The plugins of the open workspace, built with its store.
  PluginRegistry& plugins();
  // The page drew what it was sent before the `flushUi` event `id`: the plugin waiting goes on.
  void uiFlushed(std::int64_t id);
  // Tells the plugins about an action that succeeded (`project:created`, `settings:changed`, …).
  void emitPluginHook(std::string_view name, const Json& payload);
  // The main view's idle reminder, begun with the workspace: its last activity is the moment the
  // view started. Its threshold follows the settings.
  IdleReminder& idleReminder();
  I18n& i18n() { return i18n_; }
  // Any thread. Copies in constant time (the state's lists are shared until changed); nullopt while
  // no workspace is open.
  std::optional<WorkspaceSnapshot> snapshot() const;
  // The timesheet's last result and lower-cased search texts, kept between its queries (any thread).
  TimesheetResults& timesheetResults() { return timesheetResults_; }
  // What a plugin's own command works with (UI thread): refused before a start, and with
  // `pluginDisabled` while the plugin is off or not part of this workspace's type.
  [[nodiscard]] Result<PluginCommandContext> pluginCommandContext(std::string_view pluginId);
  // Runs `work` on a worker, then `done` with its result on the UI thread.
  template <class T> void onWorker(std::function<T()> work, std::function<void(T)> done)
  {
    background_([post = post_, work = std::move(work), done = std::move(done)]() mutable {
      post([done = std::move(done), result = work()]() mutable { done(std::move(result)); });
    });
  }
  // Grows with every change of the workspace and of the language (UI thread).
  std::int64_t stateRevision() const { return snapshotRevision_; }
  Security& security() { return security_; }
  // The data key with its parameters while data encryption is active (UI thread), for backups.
  std::optional<DataEncryption> dataEncryption();
  // The backup folder of this machine, when one is set (UI thread).
  std::optional<std::string> backupFolder();
  [[nodiscard]] Result<void> setBackupFolder(std::optional<std::string_view> folder);
  BackupJobs& backups() { return backups_; }
  // Frees what a restore replaced on a worker: a whole workspace takes a while to let go of.
  void releaseInBackground(WorkspaceStore::PreparedState replaced);
  // The plugin files and the registry entry of the open workspace (UI thread).
  [[nodiscard]] Result<PluginFiles> pluginFiles() { return storage_.files(); }
  const WorkspaceEntry& activeWorkspace() const { return storage_.activeWorkspace(); }
  // The persistent settings store, for the views' remembered preferences.
  [[nodiscard]] Result<KeyValueStore*> settingsStore() { return storage_.settings(); }
  WindowServices& window() { return window_; }
  WorkspaceType workspaceType() const { return workspaceType_; }
  const Clock& clock() const { return clock_; }
  // A WebDriver session started: from now on the harness may set the clock.
  void automationStarted() { clock_.allowShifting(); }
  // `automation-only` outside a WebDriver session.
  [[nodiscard]] Result<void> setAutomationNow(std::int64_t now);
  const BootPreferences& preferences() const { return preferences_; }
  // Stored in the settings store so the next start paints with them; the running page follows at
  // once even when storing fails.
  [[nodiscard]] Result<void> setTheme(std::string_view theme);
  [[nodiscard]] Result<void> setLanguage(Language language);

private:
  // Closes the open workspace and forgets everything read from it.
  void closeWorkspace();
  void publishChange(const StateChange& change);
  // Takes the snapshot anew from the store (UI thread), or forgets it when no workspace is open.
  void refreshSnapshot();
  void publishHook(std::string_view name, const Json& payload);
  void startPlugins();
  // The Plugin API's restore: everything, without dialogs, then the preferences of the backup.
  [[nodiscard]] Result<std::string> restoreForPlugin(const Json& document);
  // The Plugin API's backup: the plain document, made on a worker over a snapshot.
  void backupForPlugin(bool credentials, std::function<void(Result<Json>)> done);
  // The Plugin API's "Delete all data", after the plugin's call has returned.
  void clearAllForPlugin();
  PluginHost pluginHost();

  AutomationClock clock_;
  IdGenerator ids_{clock_};
  I18n i18n_;
  DataKeyCodec codec_;
  WindowServices& window_;
  // Declared before the storage: the storage detaches from the store when it goes.
  std::optional<WorkspaceStore> store_;
  // After the store, which it works on: it goes first.
  std::optional<PluginRegistry> plugins_;
  std::optional<IdleReminder> idle_;
  Storage storage_;
  Security security_;
  std::optional<Error> corrupt_;
  WorkspaceType workspaceType_ = WorkspaceType::self_managed;
  BootPreferences preferences_;
  std::int64_t revision_ = 0;
  std::int64_t snapshotRevision_ = 0;
  TimesheetResults timesheetResults_;
  PostTask post_;
  PostTask background_;
  BackupJobs backups_;
  // The plugins waiting for the page to draw, by the id of the event sent to it.
  std::map<std::int64_t, std::function<void()>> flushes_;
  std::int64_t nextFlush_ = 0;
  mutable std::mutex snapshotMutex_;
  std::optional<WorkspaceSnapshot> snapshot_;
};

// A host command's refusal as the page receives it: the bare code string, no message.
Reply codeRefusal(const Error& error);

} // namespace tallyhour::shell
