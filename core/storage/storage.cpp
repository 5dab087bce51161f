#include "core/storage/storage.hpp"

#include "core/base/log.hpp"
#include "core/model/normalise.hpp"
#include "core/storage/data_folder.hpp"
#include "core/storage/settings_state.hpp"
#include "core/storage/storage_keys.hpp"

namespace tallyhour {

Storage::Storage(StorageContext context) : context_(std::move(context))
{
  registry_ = defaultRegistry(context_.clock.now());
  active_ = registry_.workspaces.front();
}

Storage::~Storage()
{
  detach();
  // The writer finishes the pending state before it stops; its report is no longer needed.
  writer_.reset();
}

std::filesystem::path Storage::databaseFile() const
{
  return context_.folder / workspaceDatabaseFile;
}

Result<KeyValueStore*> Storage::settings()
{
  if (!settings_) {
    TRY(ensureDataFolder(context_.folder));
    auto opened = TRY(SettingsStore::open(context_.folder / settingsStoreFile, context_.settingsQuota));
    settings_.emplace(std::move(opened));
  }
  return &*settings_;
}

StorageStatus Storage::status() const
{
  return {mode_, mode_ == StorageMode::fallback, revision_};
}

void Storage::reset()
{
  // A new start never drops a change the user has made.
  if (writer_) {
    flush();
    writer_.reset();
  }
  detach();
  database_.reset();
  mode_ = StorageMode::uninitialized;
  registry_ = defaultRegistry(context_.clock.now());
  active_ = registry_.workspaces.front();
  revision_ = 0;
  completed_ = requested_;
  recheck_ = false;
  lastSettingsText_ = 0;
}

void Storage::attach(WorkspaceStore& store)
{
  detach();
  store_ = &store;
  store.setStorageDegraded(mode_ == StorageMode::fallback);
  listener_ = store.addChangeListener([this](const StateChange& change) {
    // A state another process wrote is already stored.
    if (!change.external())
      save(store_->state());
  });
}

void Storage::detach()
{
  // An adoption in flight was compared with this store's state.
  stopAdoption();
  if (store_)
    store_->removeChangeListener(listener_);
  store_ = nullptr;
}

void Storage::save(const WorkspaceState& state)
{
  if (!writer_) {
    logFailure("The workspace could not be saved:", Error{"storage-not-initialized", {}, {}});
    reportSaved(false);
    return;
  }
  writer_->submit(++requested_, state);
}

void Storage::startWriter(std::unique_ptr<StateSink> sink)
{
  writer_ = std::make_unique<StateWriter>(
      std::move(sink), revision_,
      [this, alive = std::weak_ptr<Alive>(alive_)](const StateWriter::Outcome& outcome) {
        context_.post([this, alive, outcome] {
          if (!alive.expired())
            written(outcome);
        });
      });
}

void Storage::written(const StateWriter::Outcome& outcome)
{
  // flush() may have taken this report in already.
  if (outcome.sequence <= completed_)
    return;
  completed_ = outcome.sequence;
  if (outcome.revision) {
    revision_ = std::max(revision_, *outcome.revision);
    if (mode_ == StorageMode::fallback)
      lastSettingsText_ = outcome.textHash;
  } else {
    logFailure("The workspace could not be saved:", outcome.revision.error());
  }
  reportSaved(outcome.revision.has_value());
  recheckWhenIdle();
}

void Storage::recheckWhenIdle()
{
  if (recheck_ && completed_ == requested_)
    startAdoption();
}

void Storage::reportSaved(bool ok)
{
  lastSaveOk_ = ok;
  if (store_)
    store_->setPersistFailed(!ok);
}

bool Storage::flush()
{
  if (writer_) {
    if (auto last = writer_->waitIdle())
      written(*last);
  }
  return lastSaveOk_;
}

void Storage::checkForExternalChanges()
{
  if (mode_ == StorageMode::uninitialized)
    return;
  auto changed =
      mode_ == StorageMode::database ? database_->changedElsewhere() : settings_->changedElsewhere();
  if (!changed) {
    logFailure("Cross-tab state could not be loaded:", changed.error());
    return;
  }
  recheck_ = recheck_ || *changed;
  // While an own write is outstanding the change may be that write; its report looks again.
  recheckWhenIdle();
}

void Storage::startAdoption()
{
  recheck_ = false;
  if (adopting_) {
    // The running adoption's report looks again.
    recheck_ = true;
    return;
  }
  if (mode_ == StorageMode::database) {
    auto announced = database_->stateRevision(active_.recordId);
    if (!announced) {
      logFailure("Cross-tab state could not be loaded:", announced.error());
      return;
    }
    if (!*announced || **announced <= revision_)
      return; // never backwards
  }
  if (adopter_.joinable())
    adopter_.join(); // finished: its report has arrived
  adopting_ = true;
  // A snapshot costs next to nothing: the collections share their chunks with the store's state.
  WorkspaceState snapshot = store_ ? store_->state() : WorkspaceState{};
  const std::uint64_t version = store_ ? store_->version() : 0;
  adopter_ = std::thread([this, mode = mode_, folder = context_.folder, recordId = active_.recordId,
                          key = settingsStateKey(active_), knownText = lastSettingsText_,
                          snapshot = std::move(snapshot), version, i18n = I18n(context_.i18n),
                          generation = adoptionGeneration_, alive = std::weak_ptr<Alive>(alive_)]() mutable {
    const NormaliseContext normalise{context_.clock, i18n};
    auto prepare = [&](WorkspaceState state) {
      return WorkspaceStore::prepareExternalState(snapshot, version, std::move(state));
    };
    auto adoption = [&]() -> Result<Adoption> {
      if (mode == StorageMode::fallback) {
        auto settings = TRY(SettingsStore::open(folder / settingsStoreFile, context_.settingsQuota));
        auto text = TRY(settings.get(key));
        if (!text || stateTextHash(*text) == knownText)
          return Adoption{}; // gone, or what this instance knows already
        auto loaded = TRY(normaliseWorkspaceText(*text, normalise));
        return Adoption{.textHash = stateTextHash(*text), .prepared = prepare(std::move(loaded.state))};
      }
      auto database = TRY(WorkspaceDatabase::open(folder / workspaceDatabaseFile));
      auto stored = TRY(database.readState(recordId));
      if (!stored)
        return Adoption{}; // gone: revision 0 is never adopted
      auto state = TRY(decodeStoredState(*stored, recordId, context_.codec, normalise));
      return Adoption{.revision = stored->revision, .prepared = prepare(std::move(state))};
    }();
    auto report = std::make_shared<Result<Adoption>>(std::move(adoption));
    context_.post([this, alive, generation, report] {
      if (!alive.expired())
        adopted(generation, std::move(*report));
    });
  });
}

void Storage::adopted(std::uint64_t generation, Result<Adoption> adoption)
{
  if (generation != adoptionGeneration_)
    return;
  adopting_ = false;
  if (!adoption) {
    logFailure("Cross-tab state could not be loaded:", adoption.error());
  } else if (adoption->prepared && (mode_ != StorageMode::database || adoption->revision > revision_)) {
    // A change made here since the snapshot: the comparison is stale, so look again once that
    // change is written.
    if (store_ && !store_->adoptPrepared(std::move(*adoption->prepared))) {
      recheck_ = true;
    } else if (mode_ == StorageMode::database) {
      revision_ = adoption->revision;
      writer_->raiseKnownRevision(revision_);
    } else {
      lastSettingsText_ = adoption->textHash;
    }
  }
  recheckWhenIdle();
}

void Storage::waitForAdoption()
{
  if (adopter_.joinable())
    adopter_.join();
}

void Storage::stopAdoption()
{
  ++adoptionGeneration_;
  adopting_ = false;
  if (adopter_.joinable())
    adopter_.join();
}

Result<PluginFiles> Storage::files()
{
  switch (mode_) {
  case StorageMode::database:
    return PluginFiles(*database_, active_.recordId, context_.clock);
  case StorageMode::fallback:
    return PluginFiles(*settings_, active_.recordId, context_.clock);
  case StorageMode::uninitialized:
    break;
  }
  return fail("storage-not-initialized", "Storage has not been initialised");
}

Result<void> Storage::clearEverything()
{
  detach();
  if (writer_) {
    writer_->dropPending();
    writer_->waitIdle();
    writer_.reset();
  }
  if (!database_) {
    auto opened = TRY(WorkspaceDatabase::open(databaseFile()));
    database_.emplace(std::move(opened));
  }
  if (auto cleared = database_->clear(); !cleared)
    return cleared;
  auto settings = TRY(this->settings());
  namespace keys = storage_keys;
  const std::string_view removed[] = {keys::syncAnnouncement, keys::activeWorkspace, keys::theme,
                                      keys::legacyTheme,      keys::locale,          keys::legacyLocale,
                                      keys::dataCrypto};
  for (const auto key : removed) {
    if (auto done = settings->remove(key); !done)
      return done;
  }
  // The states with what was set aside from them, and the plugin files.
  auto found = TRY(plainStateKeys(*settings));
  auto files = TRY(settings->keys(keys::filePrefix));
  found.insert(found.end(), files.begin(), files.end());
  for (const auto& key : found) {
    if (auto done = settings->remove(key); !done)
      return done;
  }
  // Deleted rows stay readable in free pages and in the log until both files are rebuilt. A run kept
  // from finishing is taken up by the next start; the erasure itself has succeeded.
  if (auto scrubbed = scrub(PlainCopies::keep); !scrubbed)
    logFailure("Old copies of the data could not be removed yet:", scrubbed.error());
  reset();
  return {};
}

} // namespace tallyhour
