/*
 * Starts the storage in one of two modes, and sets stored data aside when it cannot be read.
 * Limited mode reads the registry, the active workspace id and its plain state from the settings
 * store. Database mode reads them from the workspace database, decodes each record through the
 * context's codec, and creates or imports the first record when the active workspace has none.
 * Both modes then pass later saves to a writer on a connection of its own. Refused or unreadable
 * records come back as storage-corrupt errors, whose key and source setCorruptAside uses to move
 * them out of the way.
 */
#include "core/storage/storage.hpp"

#include "core/base/log.hpp"
#include "core/crypto/data_key.hpp"
#include "core/model/normalise.hpp"
#include "core/model/serialise.hpp"
#include "core/storage/data_folder.hpp"
#include "core/storage/settings_state.hpp"
#include "core/storage/storage_errors.hpp"
#include "core/storage/storage_keys.hpp"

namespace tallyhour {

Result<LoadedWorkspace> Storage::initialise(StartMode mode)
{
  // reset() drops whatever an earlier start left behind. The settings() call only has to succeed,
  // because later steps use settings_ directly.
  reset();
  TRY(this->settings());
  if (mode == StartMode::limited) {
    // Limited mode keeps the state as plain text in the settings store: it would take a state that
    // anyone able to write that file could have put there, and store the workspace unencrypted
    // from then on.
    const bool encrypted = TRY(dataEncrypted());
    if (encrypted)
      return fail("limited-mode-encrypted", context_.i18n.t("startup.error.limitedEncrypted"));
  }
  auto loaded = mode == StartMode::limited ? initialiseDegraded() : initialiseDatabase();
  if (!loaded) {
    // A failed start leaves nothing open.
    writer_.reset();
    database_.reset();
    mode_ = StorageMode::uninitialized;
    revision_ = 0;
  }
  return loaded;
}

Result<std::optional<std::string>> Storage::activeWorkspaceId()
{
  return settings_->get(storage_keys::activeWorkspace);
}

Result<bool> Storage::dataEncrypted()
{
  // A codec that is sealing answers at once, without reading settings. Otherwise the stored
  // parameters decide, and an absent key is passed on as an empty optional.
  if (context_.codec.sealing())
    return true;
  const auto parameters = TRY(settings_->get(storage_keys::dataCrypto));
  return isDataEncryptionSetUp(parameters);
}

Result<LoadedWorkspace> Storage::initialiseDegraded()
{
  auto stored = TRY(settings_->get(storage_keys::registry));
  // A missing registry, or one that is not JSON, is normalised from an empty Json. Limited mode
  // therefore starts instead of reporting the registry as corrupt.
  const auto parsed = stored ? parseJson(*stored) : Result<Json>(Json());
  registry_ = normaliseRegistry(parsed.value_or(Json()), context_.clock.now());
  auto activeId = TRY(activeWorkspaceId());
  active_ = pickActiveWorkspace(registry_, activeId);

  auto read = TRY(readSettingsState(*settings_, active_, {context_.clock, context_.i18n}));
  lastSettingsText_ = read.text ? stateTextHash(*read.text) : 0;
  // The writer's own connection: one connection is never used by two threads at once.
  auto connection = TRY(SettingsStore::open(context_.folder / settingsStoreFile, context_.settingsQuota));
  startWriter(std::make_unique<SettingsStateSink>(std::move(connection), settingsStateKey(active_)));
  mode_ = StorageMode::fallback;
  return LoadedWorkspace{std::move(read.loaded.state), active_, false};
}

Result<WorkspaceRegistry> Storage::readDatabaseRegistry()
{
  auto stored = TRY(database_->readMetaData(WorkspaceDatabase::registryId));
  if (!stored)
    return defaultRegistry(context_.clock.now());
  auto plain = context_.codec.open(*stored);
  // Two cases become storage-corrupt with source meta and the stored text as raw: a plain record
  // refused under encryption, and text that is not JSON. setCorruptAside can then rename the
  // record. Other open failures pass through unchanged.
  if (!plain && plain.error() == plainRecordRefusedError())
    return std::unexpected(storedDataCorruptError(CorruptSource::metaRecord, WorkspaceDatabase::registryId,
                                                  plain.error().message, std::move(*stored)));
  if (!plain)
    return std::unexpected(plain.error());
  auto parsed = parseJson(*plain);
  if (!parsed)
    return std::unexpected(storedDataCorruptError(CorruptSource::metaRecord, WorkspaceDatabase::registryId,
                                                  parsed.error().message, std::move(*stored)));
  return normaliseRegistry(*parsed, context_.clock.now());
}

// Decodes one state record. A refused plain record, or text that normalisation rejects, becomes
// storage-corrupt for recordId with the stored text as raw. Other codec failures pass through.
[[nodiscard]] Result<WorkspaceState> decodeStoredState(const StoredState& stored, std::string_view recordId,
                                                       const StoredDataCodec& codec,
                                                       const NormaliseContext& context)
{
  auto plain = codec.open(stored.data);
  if (!plain && plain.error() == plainRecordRefusedError())
    return std::unexpected(storedDataCorruptError(CorruptSource::stateRecord, std::string(recordId),
                                                  plain.error().message, stored.data));
  if (!plain)
    return std::unexpected(plain.error());
  auto loaded = normaliseWorkspaceText(*plain, context);
  if (!loaded)
    return std::unexpected(storedDataCorruptError(CorruptSource::stateRecord, std::string(recordId),
                                                  loaded.error().message, stored.data));
  return std::move(loaded->state);
}

Result<WorkspaceState> Storage::readDatabaseState(const StoredState& stored)
{
  return decodeStoredState(stored, active_.recordId, context_.codec, {context_.clock, context_.i18n});
}

Result<LoadedWorkspace> Storage::initialiseDatabase()
{
  // The registry and the active id must be known before the active state is read. The writer
  // starts only once that state has been loaded or created.
  auto opened = TRY(WorkspaceDatabase::open(databaseFile()));
  database_.emplace(std::move(opened));
  auto registry = TRY(readDatabaseRegistry());
  registry_ = std::move(registry);
  auto activeId = TRY(activeWorkspaceId());
  active_ = pickActiveWorkspace(registry_, activeId);

  auto stored = TRY(database_->readState(active_.recordId));
  LoadedWorkspace loaded{.workspace = active_};
  if (stored) {
    auto state = readDatabaseState(*stored);
    if (!state)
      return std::unexpected(state.error());
    loaded.state = std::move(*state);
    revision_ = stored->revision;
  } else {
    auto created = createFirstRecord(std::move(loaded));
    if (!created)
      return created;
    loaded = std::move(*created);
  }
  auto connection = TRY(WorkspaceDatabase::open(databaseFile()));
  startWriter(std::make_unique<DatabaseStateSink>(std::move(connection), active_.recordId, context_.codec,
                                                  context_.clock));
  // What this start wrote itself is no news for the cross-process check.
  TRY(database_->changedElsewhere());
  mode_ = StorageMode::database;
  // Runs only after the mode is set. A removal that an earlier run left pending is taken up here,
  // and its failures are only logged.
  resumeScrub();
  return loaded;
}

Result<LoadedWorkspace> Storage::createFirstRecord(LoadedWorkspace loaded)
{
  // The one-time import of the settings store's state applies to the default workspace only, and
  // only until the import marker exists.
  auto marker = WorkspaceDatabase::ImportMarker::no;
  // Only a default workspace that lacks the import marker reads the settings store. In every other
  // case the record is created from the state that `loaded` came in with.
  if (active_.isDefault()) {
    auto imported = TRY(database_->hasMeta(WorkspaceDatabase::importMarkerId));
    if (!imported) {
      marker = WorkspaceDatabase::ImportMarker::write;
      // Under data encryption a plain state there was not written under the password (anyone able
      // to write the settings store could have put it there): the workspace starts fresh instead.
      const bool encrypted = TRY(dataEncrypted());
      if (!encrypted) {
        auto legacy = TRY(readSettingsState(*settings_, active_, {context_.clock, context_.i18n}));
        // migrated is true only when the settings store held state text for this workspace.
        loaded.migrated = legacy.text.has_value();
        loaded.state = std::move(legacy.loaded.state);
      }
    }
  }
  const std::string text = serialiseWorkspace(loaded.state);
  auto sealed = TRY(context_.codec.seal(text));
  auto created = database_->createState(active_.recordId, sealed, context_.clock.now(), marker);
  if (!created)
    return std::unexpected(created.error());
  if (!*created) {
    // Another process created the record meanwhile: load what it wrote instead.
    auto stored = TRY(database_->readState(active_.recordId));
    if (!stored)
      return fail("database-request-failed", "The workspace record vanished while starting");
    auto state = TRY(readDatabaseState(*stored));
    revision_ = stored->revision;
    return LoadedWorkspace{std::move(state), active_, false};
  }

  // Read back what was written; a mismatch takes the record back, so the next start imports again
  // from the settings store, which keeps its copy.
  bool verified = false;
  // The record counts as unverified if the read-back fails, finds no record, does not decode, or
  // reserialises to different text.
  if (auto back = database_->readState(active_.recordId); back && *back) {
    auto state = readDatabaseState(**back);
    verified = state && serialiseWorkspace(*state) == text;
  }
  if (!verified) {
    // Removing the marker together with the record lets the next start import again. If the
    // removal fails, it is only logged.
    if (auto undone = database_->removeCreatedState(active_.recordId, marker); !undone)
      logFailure("The unverified workspace record could not be removed:", undone.error());
    return fail("migration-verification-failed", "The migrated data could not be verified");
  }
  revision_ = 1;
  return loaded;
}

Result<void> Storage::setCorruptAside(const Error& corrupt, RawSaved rawSaved)
{
  const auto detail = [&](const char* name) {
    const auto found = corrupt.details.find(name);
    return found == corrupt.details.end() ? std::string() : found->second;
  };
  const std::string key = detail("key");
  const std::string source = detail("source");
  // Anything other than a storage-corrupt error that names a key is refused.
  if (corrupt.code != "storage-corrupt" || key.empty())
    return fail("corrupt-not-set-aside", "There is no unreadable stored data to set aside");
  // The aside key appends the clock's time: key "k" at 5000 gives "k.corrupt-5000".
  // WorkspaceDatabase::removeSetAside later finds such ids by that suffix.
  const std::string asideKey =
      key + std::string(storage_keys::corruptSuffix) + std::to_string(context_.clock.now());

  if (source == "state" || source == "meta") {
    // A failed start resets database_, so the database is opened again here before the state or
    // meta record is renamed in place.
    if (!database_) {
      auto opened = TRY(WorkspaceDatabase::open(databaseFile()));
      database_.emplace(std::move(opened));
    }
    return database_->setAside(source == "state" ? RecordTable::state : RecordTable::meta, key, asideKey);
  }

  auto settings = TRY(this->settings());
  // For the settings source, the raw text is copied to the aside key and the original is then
  // removed. A key that is already missing counts as done.
  auto raw = TRY(settings->get(key));
  if (!raw)
    return {}; // gone already
  // If the copy fails, the original is kept only when rawSaved is RawSaved::no. With any other
  // value it is removed anyway.
  if (auto copied = settings->set(asideKey, *raw); !copied && rawSaved == RawSaved::no)
    return fail("corrupt-not-set-aside", "The data could not be set aside: " + copied.error().message);
  return settings->remove(key);
}

} // namespace tallyhour
