#pragma once

#include "core/base/clock.hpp"
#include "core/i18n/i18n.hpp"
#include "core/model/model.hpp"
#include "core/model/normalise.hpp"
#include "core/storage/data_codec.hpp"
#include "core/storage/plugin_files.hpp"
#include "core/storage/settings_store.hpp"
#include "core/storage/state_writer.hpp"
#include "core/storage/workspace_database.hpp"
#include "core/store/store.hpp"
#include "core/workspaces/workspace_registry.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace tallyhour {

// Runs a task later on the thread that owns the storage (the user-interface thread). Must be safe
// to call from any thread.
using PostTask = std::function<void(std::function<void()>)>;

// The state a stored record holds: opened by the codec and normalised. An unreadable text is a
// storedDataCorruptError naming the record. Safe on any thread that owns `context`'s objects.
[[nodiscard]] Result<WorkspaceState> decodeStoredState(const StoredState& stored, std::string_view recordId,
                                                       const StoredDataCodec& codec,
                                                       const NormaliseContext& context);

// What storage needs from outside.
struct StorageContext {
  std::filesystem::path folder; // the data folder; created when missing
  const Clock& clock;
  const I18n& i18n; // texts of the normalisation ("Unnamed project")
  const StoredDataCodec& codec;
  PostTask post;
  std::size_t settingsQuota = KeyValueStore::defaultQuota;
};

// `database`: the workspace database is in use; `fallback`: degraded mode, all data in the
// settings store.
enum class StorageMode { uninitialized, database, fallback };

// `limited` forces degraded mode ("Start in limited mode").
enum class StartMode { normal, limited };

struct LoadedWorkspace {
  WorkspaceState state;
  WorkspaceEntry workspace;
  bool migrated = false; // legacy data from the settings store was imported
};

struct StorageStatus {
  StorageMode mode = StorageMode::uninitialized;
  bool degraded = false;
  std::int64_t revision = 0; // of the active workspace's state last read or written
};

// The storage of one running instance: loads the active workspace, saves every change of the
// store attached to it, adopts newer states other processes write to the same data folder, and
// keeps the plugin files. Lives on the owner's thread; only the writer and the adoption of other
// processes' states run elsewhere, in both modes, each with a connection of its own.
class Storage {
public:
  explicit Storage(StorageContext context);
  // Writes what is pending (bounded by the database's busy timeout), then closes.
  ~Storage();
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  // The persistent part of the settings store, opened on first use; the session part.
  [[nodiscard]] Result<KeyValueStore*> settings();
  KeyValueStore& session() { return session_; }

  // Opens storage and loads the active workspace. Refusals: storedDataCorruptError (the
  // corrupt-data card), storageLockedError, `database-newer-version`,
  // `migration-verification-failed`, `limited-mode-encrypted` (limited mode while data encryption
  // is set up or its key loaded) and the errors of the engine. Nothing stored is changed by a
  // failed start, except the database contents after a failed migration check.
  [[nodiscard]] Result<LoadedWorkspace> initialise(StartMode mode);
  StorageStatus status() const;
  const WorkspaceEntry& activeWorkspace() const { return active_; }

  // From now on every change of `store` is saved, outcomes reach its `persistFailed` flag, its
  // `storageDegraded` flag follows the mode, and states written by other processes are applied
  // to it. One store at a time; it must be detached (or storage re-initialised) before it goes.
  void attach(WorkspaceStore& store);
  void detach();

  // Queues a state for the writer; the outcome reaches the attached store.
  void save(const WorkspaceState& state);
  // Waits until no write is pending; false when the last write failed.
  bool flush();
  // Looks for states other processes have written; call periodically on the owner's thread. A newer
  // one is read and compared on a thread of its own and reaches the store through a posted task.
  void checkForExternalChanges();
  // Blocks until a running adoption has posted its report.
  void waitForAdoption();

  // The plugin files of the active workspace; `storage-not-initialized` before a start.
  [[nodiscard]] Result<PluginFiles> files();

  // Puts an unreadable state aside, as described by a storedDataCorruptError: under its key +
  // `.corrupt-` + the time, removing the original. When the copy cannot be stored the original
  // stays, refused with `corrupt-not-set-aside`, unless the raw text was saved elsewhere first.
  enum class RawSaved { no, yes };
  [[nodiscard]] Result<void> setCorruptAside(const Error& corrupt, RawSaved rawSaved);

  // What scrub() does besides compacting.
  enum class PlainCopies { keep, remove };
  // Compacts both files so that replaced or deleted text stays nowhere on disk; with
  // PlainCopies::remove it first deletes every plain copy of workspace data kept beside the records
  // (records set aside as unreadable, degraded-mode and legacy copies in the settings store). Marked
  // as pending before it starts and unmarked once done, so a run that fails (another process reading
  // the files) is taken up again by the next start.
  [[nodiscard]] Result<void> scrub(PlainCopies plainCopies);

  // Erases all workspace data: pending writes, the database tables, the state, file, registry,
  // theme and language keys and the data-encryption parameters, then compacts both files like
  // scrub(). The app-lock verifier and the backup folder stay. Storage is uninitialised afterwards.
  [[nodiscard]] Result<void> clearEverything();

private:
  // Rewrites every record when data encryption is switched on, off or to a new password.
  friend class StorageReencryption;

  struct Alive {};

  std::filesystem::path databaseFile() const;
  void reset();
  [[nodiscard]] Result<LoadedWorkspace> initialiseDegraded();
  [[nodiscard]] Result<LoadedWorkspace> initialiseDatabase();
  [[nodiscard]] Result<WorkspaceRegistry> readDatabaseRegistry();
  [[nodiscard]] Result<WorkspaceState> readDatabaseState(const StoredState& stored);
  [[nodiscard]] Result<LoadedWorkspace> createFirstRecord(LoadedWorkspace loaded);
  [[nodiscard]] Result<std::optional<std::string>> activeWorkspaceId();
  // Whether workspace data is kept encrypted: a data key is loaded, or encryption is set up.
  [[nodiscard]] Result<bool> dataEncrypted();
  void startWriter(std::unique_ptr<StateSink> sink);
  // What another process wrote may be looked at once no own write is outstanding.
  void recheckWhenIdle();
  void written(const StateWriter::Outcome& outcome);
  void reportSaved(bool ok);
  // Adopting what another process wrote: reading, decoding, normalising and comparing run on a
  // thread of their own over a snapshot; the result is taken over on the owner's thread.
  struct Adoption {
    std::int64_t revision = 0;                             // database mode
    std::size_t textHash = 0;                              // limited mode: stateTextHash() of the stored text
    std::optional<WorkspaceStore::PreparedState> prepared; // nothing when there is nothing to take over
  };
  void startAdoption();
  void adopted(std::uint64_t generation, Result<Adoption> adoption);
  void stopAdoption();
  void resumeScrub();

  StorageContext context_;
  SessionStore session_;
  std::optional<SettingsStore> settings_;
  std::optional<WorkspaceDatabase> database_;
  std::unique_ptr<StateWriter> writer_;
  StorageMode mode_ = StorageMode::uninitialized;
  WorkspaceRegistry registry_;
  WorkspaceEntry active_;
  std::int64_t revision_ = 0;

  // Saves are numbered; a write reports the number of the state it took. Own writes are
  // outstanding while the last number handed over is not yet reported.
  std::uint64_t requested_ = 0;
  std::uint64_t completed_ = 0;
  bool lastSaveOk_ = true;
  bool recheck_ = false;             // another connection changed the stored state; look once idle
  std::size_t lastSettingsText_ = 0; // stateTextHash() of the degraded state text last read or written

  std::thread adopter_;
  bool adopting_ = false;
  std::uint64_t adoptionGeneration_ = 0; // a reset makes reports of earlier adoptions stale

  WorkspaceStore* store_ = nullptr;
  WorkspaceStore::ListenerId listener_ = 0;
  std::shared_ptr<Alive> alive_ = std::make_shared<Alive>(); // posted reports check it
};

} // namespace tallyhour
