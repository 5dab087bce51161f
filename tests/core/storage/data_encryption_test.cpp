/*
 * Tests encryption at rest: DataKeyCodec, which seals and opens stored text with an optional
 * loaded key, and StorageReencryption, which rewrites every stored record under a new key, under
 * none, or back under the previous key when a write fails. The fixture writes two workspace states
 * and the workspace registry straight into the database, then starts Storage over them with the
 * shared codec. Tests inspect records, settings and raw file bytes, the SQLite log included, to
 * show that no plain copy survives. Further cases cover refusals, planted plain records, limited
 * mode, import of older settings, device secrets and plain copies in other files.
 */
#include "core/crypto/device_secrets.hpp"
#include "core/crypto/envelope.hpp"
#include "core/model/normalise.hpp"
#include "core/storage/data_key_codec.hpp"
#include "core/storage/storage_errors.hpp"
#include "core/storage/storage_reencryption.hpp"

#include "storage_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace tallyhour {
namespace {

using testing::stateWithProject;

using testing::StorageFixture;

// A new key with its parameters for the password; value() assumes creation succeeds.
DataEncryption newKey(std::string_view password = "correct horse")
{
  const I18n i18n{Language::en};
  return std::move(createDataKey(password, i18n).value());
}

// The key of `params` made once more from the password (keys cannot be copied).
SecretKey keyOf(const DataCryptoParams& params, std::string_view password = "correct horse")
{
  // Derives from the password with the stored salt and iteration count; the same inputs give the
  // same key, so it opens what the original key sealed.
  return std::move(*deriveKey(password, params.salt, params.iterations));
}

TEST(DataKeyCodecTest, SealsOnlyWhileAKeyIsLoadedAndThenOpensSealedTextOnly)
{
  DataKeyCodec codec;
  const std::string plain = stateWithProject("Alpha");
  // Without a key, sealing and opening pass text through unchanged, even text that is not JSON.
  EXPECT_EQ(codec.seal(plain).value(), plain);
  EXPECT_EQ(codec.open(plain).value(), plain);
  EXPECT_EQ(codec.open("{not json").value(), "{not json") << "left for the caller to call corrupt";

  codec.swapKey(newKey().key);
  const std::string first = codec.seal(plain).value();
  const std::string second = codec.seal(plain).value();
  EXPECT_TRUE(isEnvelope(parseJson(first).value()));
  EXPECT_EQ(first.find("Alpha"), std::string::npos);
  EXPECT_NE(first, second) << "every write draws a new nonce";
  // The loaded key opens its own envelope back to the exact plain text.
  EXPECT_EQ(codec.open(first).value(), plain);
  // Whoever can write the data files must not slip a plain state past the password.
  EXPECT_EQ(codec.open(plain).error(), plainRecordRefusedError());
  EXPECT_EQ(codec.open("{not json").error(), plainRecordRefusedError());
  EXPECT_EQ(codec.openAny(plain).value(), plain) << "re-encryption reads what a failed run left plain";
  EXPECT_EQ(codec.openAny(first).value(), plain);

  DataKeyCodec other;
  // A codec without a key reports sealed text as locked rather than corrupt.
  EXPECT_EQ(other.open(first).error(), storageLockedError());
  other.swapKey(newKey().key);
  // A different key fails to decrypt with its own code.
  EXPECT_EQ(other.open(first).error().code, "decryption-failed");
  EXPECT_TRUE(other.swapKey(std::nullopt).has_value()) << "hands back the key it held";
  EXPECT_FALSE(other.hasKey());
}

// Two workspaces with a project each, the registry stored, the default workspace active.
class DataEncryptionTest : public StorageFixture {
protected:
  void SetUp() override
  {
    auto db = database();
    // Each state starts at revision 1; each later rewrite adds one.
    ASSERT_TRUE(db.writeState("current", stateWithProject("Alpha Secret"), 0, 1).has_value());
    ASSERT_TRUE(db.writeState("ws:ws_b", stateWithProject("Bravo Secret"), 0, 1).has_value());
    // The registry lists both workspaces, so a re-encryption must cover the inactive one too.
    ASSERT_TRUE(db.writeMetaData("workspaces", registry, 1).has_value());
  }

  Result<LoadedWorkspace> start(StartMode mode = StartMode::normal)
  {
    // Drops the earlier Storage before building a new one, so two instances never overlap on the
    // same files.
    storage.reset();
    storage = std::make_unique<Storage>(StorageContext{
        folder(), clock, i18n, keyCodec, [this](std::function<void()> task) { loop.post(std::move(task)); }});
    return storage->initialise(mode);
  }

  // A fresh StorageReencryption per run; nullopt switches encryption off.
  Result<void> reencrypt(std::optional<DataEncryption> next)
  {
    return StorageReencryption(*storage, keyCodec).run(std::move(next));
  }

  struct Record {
    std::int64_t revision = 0;
    std::string data;
  };
  // Both states, each skipped when absent, and the registry, which has no revision here and gets
  // 0.
  std::map<std::string, Record> records()
  {
    auto db = database();
    std::map<std::string, Record> found;
    for (const char* id : {"current", "ws:ws_b"}) {
      if (const auto state = db.readState(id).value())
        found[id] = {state->revision, state->data};
    }
    // value().value() assumes the registry exists.
    found["workspaces"] = {0, db.readMetaData("workspaces").value().value()};
    return found;
  }

  // The plain text of every record, opened with `key` (none: as stored).
  std::map<std::string, std::string> plainTexts(std::optional<SecretKey> key)
  {
    DataKeyCodec codec;
    codec.swapKey(std::move(key));
    std::map<std::string, std::string> texts;
    for (const auto& [id, record] : records()) {
      auto plain = codec.open(record.data);
      // A record that does not open shows its error code in brackets, so a failed comparison says
      // why.
      texts[id] = plain ? *plain : "(" + plain.error().code + ")";
    }
    return texts;
  }

  std::map<std::string, std::string> originalTexts() const
  {
    return {{"current", stateWithProject("Alpha Secret")},
            {"ws:ws_b", stateWithProject("Bravo Secret")},
            {"workspaces", registry}};
  }

  // Everything SQLite keeps on disk for the workspace database, log included.
  std::string fileBytes()
  {
    std::string bytes;
    // The log file counts because SQLite can keep older page versions there after the main file is
    // rewritten.
    for (const char* name : {"tallyhour.sqlite3", "tallyhour.sqlite3-wal"}) {
      std::ifstream in(folder() / name, std::ios::binary);
      bytes.append(std::istreambuf_iterator<char>(in), {});
    }
    return bytes;
  }

  const std::string registry =
      R"({"version":1,"workspaces":[{"id":"ws_default","recordId":"current","status":"active"},)"
      R"({"id":"ws_b","recordId":"ws:ws_b","status":"active"}]})";
  // Shared by every Storage the fixture starts and by re-encryption, so a loaded key outlives
  // restarts.
  DataKeyCodec keyCodec;
  // Before the storage, which detaches from it when it goes.
  std::unique_ptr<WorkspaceStore> openStore;
  std::unique_ptr<Storage> storage;
};

TEST_F(DataEncryptionTest, SwitchingOnSealsEveryRecordAndTheNextStartNeedsTheKey)
{
  ASSERT_TRUE(start());
  DataEncryption encryption = newKey();
  const std::string params = dataCryptoParamsText(encryption.params);
  SecretKey key = keyOf(encryption.params);
  // The run takes the key and parameters; the key derived above lets the test read the records
  // afterwards.
  ASSERT_TRUE(reencrypt(std::move(encryption)));

  EXPECT_TRUE(keyCodec.hasKey());
  // The parameters are kept in the settings in the same text form, so a later start can derive the
  // key.
  EXPECT_EQ(setting("tallyhour-data-crypto-v1"), params);
  for (const auto& [id, record] : records())
    EXPECT_TRUE(isEnvelope(parseJson(record.data).value())) << id;
  // One rewrite raises each state from revision 1 to 2, and the storage's own revision follows.
  EXPECT_EQ(records()["current"].revision, 2);
  EXPECT_EQ(records()["ws:ws_b"].revision, 2);
  EXPECT_EQ(storage->status().revision, 2);
  EXPECT_EQ(plainTexts(std::move(key)), originalTexts());
  const std::string bytes = fileBytes();
  EXPECT_EQ(bytes.find("Alpha Secret"), std::string::npos) << "no plain copy left in the file or its log";
  EXPECT_EQ(bytes.find("Bravo Secret"), std::string::npos);

  // Saves from now on are sealed too.
  auto changed = normaliseWorkspaceText(stateWithProject("Charlie Secret"), {clock, i18n}).value().state;
  // Later saves go through the codec as well: revision 3, sealed.
  storage->save(changed);
  ASSERT_TRUE(storage->flush());
  EXPECT_EQ(records()["current"].revision, 3);
  EXPECT_TRUE(isEnvelope(parseJson(records()["current"].data).value()));

  // A new run reads nothing until the password unlocks the key.
  keyCodec.swapKey(std::nullopt);
  auto locked = start();
  ASSERT_FALSE(locked);
  // Sealed records without a key fail with the locked error, not as corrupt data.
  EXPECT_EQ(locked.error(), storageLockedError());
  // The key comes back from the stored parameters and the password, as at a real unlock.
  auto unlocked = unlockDataKey(setting("tallyhour-data-crypto-v1"), "correct horse", i18n);
  ASSERT_TRUE(unlocked && *unlocked);
  keyCodec.swapKey(std::move((*unlocked)->key));
  auto loaded = start();
  ASSERT_TRUE(loaded) << loaded.error().message;
  // The save made before the restart is what loads.
  EXPECT_EQ(loaded->state.projects.front().name, "Charlie Secret");
}

TEST_F(DataEncryptionTest, ChangingThePasswordRewritesUnderANewSaltAndSwitchingOffLeavesPlainRecords)
{
  ASSERT_TRUE(start());
  DataEncryption first = newKey();
  const std::string firstSalt = first.params.salt;
  ASSERT_TRUE(reencrypt(std::move(first)));

  DataEncryption second = newKey("new password");
  SecretKey secondKey = keyOf(second.params, "new password");
  // A second run with another key rewrites every record and replaces the stored parameters.
  ASSERT_TRUE(reencrypt(std::move(second)));
  const auto params = parseDataCryptoParams(setting("tallyhour-data-crypto-v1").value()).value();
  EXPECT_NE(params.salt, firstSalt);
  EXPECT_EQ(plainTexts(std::move(secondKey)), originalTexts());
  // The stored parameters now belong to the new password, so the first one is refused.
  EXPECT_EQ(unlockDataKey(setting("tallyhour-data-crypto-v1"), "correct horse", i18n).error().code,
            "wrong-password");

  // Switching off unloads the key and deletes the parameters setting.
  ASSERT_TRUE(reencrypt(std::nullopt));
  EXPECT_FALSE(keyCodec.hasKey());
  EXPECT_EQ(setting("tallyhour-data-crypto-v1"), std::nullopt);
  EXPECT_EQ(plainTexts(std::nullopt), originalTexts()) << "plain JSON, readable without any key";
  // Three runs, three rewrites: revision 1 → 2 → 3 → 4.
  EXPECT_EQ(records()["current"].revision, 4);
  EXPECT_EQ(records()["ws:ws_b"].revision, 4);
  auto loaded = start();
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(loaded->state.projects.front().name, "Alpha Secret");
}

TEST_F(DataEncryptionTest, RefusalsChangeNothing)
{
  struct Case {
    const char* name;
    StartMode mode;
    bool dropActiveRecord;
    const char* code;
  };
  // Limited mode has its own refusal code; the other case deletes the active workspace's state,
  // leaving nothing to rewrite.
  const Case cases[] = {
      {"degraded mode", StartMode::limited, false, "data-encryption-needs-indexeddb"},
      {"no state of the active workspace", StartMode::normal, true, "data-encryption-no-state"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases use one folder; the first refusal changes nothing, so the second starts from the
    // same records.
    ASSERT_TRUE(start(c.mode));
    if (c.dropActiveRecord) {
      // Deletes the row after the storage has started, behind its back.
      auto raw = sqlite::Connection::open(folder() / "tallyhour.sqlite3", 100);
      ASSERT_TRUE(raw && raw->exec("DELETE FROM state WHERE id = 'current'").has_value());
    }
    // Taken after the deletion, so the comparison covers only what the refused run could change.
    const auto before = records();
    const auto refused = reencrypt(newKey());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, c.code);
    EXPECT_FALSE(keyCodec.hasKey());
    EXPECT_EQ(setting("tallyhour-data-crypto-v1"), std::nullopt);
    EXPECT_EQ(plainTexts(std::nullopt)["ws:ws_b"], stateWithProject("Bravo Secret"));
    // The inactive workspace keeps its plain text and its revision.
    EXPECT_EQ(records()["ws:ws_b"].revision, before.at("ws:ws_b").revision);
  }
}

// The second workspace's record refuses every update, so the run fails after the active one was
// rewritten: everything must be as readable as before, under the previous key and parameters.
TEST_F(DataEncryptionTest, AFailedWriteLeavesEveryRecordReadableUnderThePreviousKey)
{
  enum class From { plain, encrypted };
  for (const From from : {From::plain, From::encrypted}) {
    SCOPED_TRACE(from == From::plain ? "switching on" : "changing the password");
    // Each pass needs a new folder, new records and an unloaded key.
    replaceFolder();
    SetUp();
    keyCodec.swapKey(std::nullopt);
    ASSERT_TRUE(start());
    std::optional<DataCryptoParams> previous;
    if (from == From::encrypted) {
      DataEncryption first = newKey();
      previous = first.params;
      ASSERT_TRUE(reencrypt(std::move(first)));
    }
    const auto previousParams = setting("tallyhour-data-crypto-v1");
    const std::int64_t activeRevision = records()["current"].revision;
    // Every update of the second workspace's row aborts, so the run fails after the active record
    // was rewritten.
    auto raw = sqlite::Connection::open(folder() / "tallyhour.sqlite3", 100);
    ASSERT_TRUE(raw);
    ASSERT_TRUE(raw->exec("CREATE TRIGGER refuse_b BEFORE UPDATE ON state WHEN NEW.id = 'ws:ws_b' "
                          "BEGIN SELECT RAISE(ABORT, 'disk refused'); END")
                    .has_value());

    // The trigger's message is passed up in the error.
    const auto failed = reencrypt(newKey("new password"));
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().message.find("disk refused"), std::string::npos) << failed.error().message;
    // A database with a trigger is refused when opened, so the checks below need it gone.
    ASSERT_TRUE(raw->exec("DROP TRIGGER refuse_b").has_value());
    // The previous parameters are still stored, or still absent when starting plain.
    EXPECT_EQ(setting("tallyhour-data-crypto-v1"), previousParams);
    EXPECT_EQ(keyCodec.hasKey(), from == From::encrypted);
    // The active record went forward once to the new key and once back: +2.
    EXPECT_EQ(records()["current"].revision, activeRevision + 2) << "rewritten once more under the old key";
    // Every record opens with the previous key, or as plain text when there was none.
    EXPECT_EQ(plainTexts(previous ? std::optional(keyOf(*previous)) : std::nullopt), originalTexts());
  }
}

TEST_F(DataEncryptionTest, APlainRecordWhileTheKeyIsLoadedIsRefusedAsDamaged)
{
  ASSERT_TRUE(start());
  // Encrypts, then drops the storage so each case starts from the sealed files.
  ASSERT_TRUE(reencrypt(newKey()));
  storage.reset();

  struct Case {
    const char* what;
    const char* source;
    std::function<void(WorkspaceDatabase&)> plant;
  };
  // Each case puts a plain record where a sealed one is expected: the active state or the
  // registry.
  const Case cases[] = {
      {"a plain state", "state",
       [](WorkspaceDatabase& db) {
         ASSERT_TRUE(db.writeState("current", stateWithProject("Planted"), 9, 1));
       }},
      {"a plain registry", "meta",
       [](WorkspaceDatabase& db) {
         ASSERT_TRUE(db.writeMetaData("workspaces", R"({"version":1,"workspaces":[]})", 1));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = records();
    {
      auto db = database();
      c.plant(db);
    }
    // With the key loaded, a plain record is refused as corrupt, its source named, instead of
    // being taken as data.
    const auto refused = start();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "storage-corrupt");
    EXPECT_EQ(refused.error().details.at("source"), c.source);
    auto db = database();
    // Puts the sealed records back so the next case differs only by its own planted record.
    ASSERT_TRUE(db.writeState("current", before.at("current").data, 20, 1));
    ASSERT_TRUE(db.writeMetaData("workspaces", before.at("workspaces").data, 1));
  }
  // With the sealed records restored, the same key loads the workspace.
  auto loaded = start();
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(loaded->state.projects.front().name, "Alpha Secret");
}

// Limited mode keeps the state plain in the settings store. With the data encrypted it must neither
// take a plain state found there (anyone able to write the file could have put it there) nor start
// writing the workspace plain, even when the database cannot be opened.
TEST_F(DataEncryptionTest, LimitedModeIsRefusedWhileTheDataIsEncrypted)
{
  struct Case {
    const char* name;
    bool keyLoaded;
    bool parametersStored;
  };
  // The refusal must hold with the key loaded, with the codec empty, and with the parameters
  // deleted while a key stays loaded.
  const Case cases[] = {
      {"unlocked", true, true},
      {"locked", false, true},
      {"key loaded, parameters removed by hand", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    replaceFolder();
    SetUp();
    keyCodec.swapKey(std::nullopt);
    ASSERT_TRUE(start());
    ASSERT_TRUE(reencrypt(newKey()));
    storage.reset();
    if (!c.keyLoaded)
      keyCodec.swapKey(std::nullopt);
    if (!c.parametersStored) {
      auto settings = SettingsStore::open(folder() / "settings.sqlite3");
      ASSERT_TRUE(settings && settings->remove("tallyhour-data-crypto-v1"));
    }
    // Plants a plain state where limited mode reads its state.
    putSetting("tallyhour-v1", stateWithProject("Planted Secret"));
    // Removes SQLite's log and shared-memory files and overwrites the database with text, so a
    // normal start cannot open it.
    for (const char* name : {"tallyhour.sqlite3-wal", "tallyhour.sqlite3-shm"})
      std::filesystem::remove(folder() / name);
    std::ofstream(folder() / "tallyhour.sqlite3", std::ios::trunc) << "not a database at all";
    // Every settings key with its value, to show that nothing is written.
    auto settingsNow = [&] {
      auto settings = SettingsStore::open(folder() / "settings.sqlite3");
      std::map<std::string, std::optional<std::string>> values;
      const auto names = settings.value().keys("").value();
      for (const auto& name : names)
        values[name] = settings->get(name).value();
      return values;
    };
    const auto before = settingsNow();

    ASSERT_FALSE(start()) << "the database cannot be used";
    // Limited mode is refused rather than loading the planted state.
    const auto limited = start(StartMode::limited);
    ASSERT_FALSE(limited) << "the planted state was taken";
    EXPECT_EQ(limited.error().code, "limited-mode-encrypted");
    EXPECT_EQ(limited.error().message, i18n.t("startup.error.limitedEncrypted"));
    // The storage stays uninitialised, so the save below has nowhere to go.
    EXPECT_EQ(storage->status().mode, StorageMode::uninitialized);
    storage->save(normaliseWorkspaceText(stateWithProject("Typed Secret"), {clock, i18n}).value().state);
    storage->flush();
    EXPECT_EQ(settingsNow(), before) << "nothing written to the settings store";
    // The refusal leaves the codec's key as it was.
    EXPECT_EQ(keyCodec.hasKey(), c.keyLoaded);
  }
}

TEST_F(DataEncryptionTest, AnOldStateInTheSettingsStoreIsNotImportedWhileAKeyIsLoaded)
{
  replaceFolder();
  DataEncryption encryption = newKey();
  SecretKey key = keyOf(encryption.params);
  // The key is loaded before any data exists.
  keyCodec.swapKey(std::move(encryption.key));
  // Plain states under the settings names of older versions.
  putSetting("tallyhour-v1", stateWithProject("Planted Secret"));
  putSetting("tallylite-v1", stateWithProject("Planted Secret"));

  auto loaded = start();
  ASSERT_TRUE(loaded) << loaded.error().message;
  // Nothing is migrated: the start creates an empty workspace, written sealed at revision 1.
  EXPECT_FALSE(loaded->migrated);
  EXPECT_TRUE(loaded->state.projects.empty());
  auto db = database();
  const auto stored = db.readState("current").value();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->revision, 1);
  ASSERT_TRUE(isEnvelope(parseJson(stored->data).value()));
  DataKeyCodec reader;
  reader.swapKey(std::move(key));
  // The planted project is not in the new state.
  EXPECT_EQ(reader.open(stored->data).value().find("Planted"), std::string::npos);
  EXPECT_TRUE(db.hasMeta("local-storage-import-v1").value()) << "never looked at again";
}

// A state whose mail plugin keeps a host and, while the data is encrypted, a password.
std::string stateWithSecret(const std::string& project, const std::string& secret)
{
  // The project name and secret go into the JSON unescaped, so they must not contain quotes.
  return R"({"projects":[{"id":"p1","name":")" + project +
         R"("}],"plugins":{"settings":{"mail":{"host":"smtp.example","deviceSecrets":{"password":")" +
         secret + R"("}}}}})";
}

TEST_F(DataEncryptionTest, SwitchingOffTakesTheDeviceSecretsOutOfEveryStateAndTheOpenWorkspace)
{
  {
    auto db = database();
    ASSERT_TRUE(db.writeState("current", stateWithSecret("Alpha Secret", "Kilo Token"), 0, 1));
    ASSERT_TRUE(db.writeState("ws:ws_b", stateWithSecret("Bravo Secret", "Lima Token"), 0, 1));
  }
  auto loaded = start();
  ASSERT_TRUE(loaded) << loaded.error().message;
  ASSERT_TRUE(reencrypt(newKey()));
  // An open workspace store built from the loaded state, so switching off must clean it as well as
  // the stored records.
  openStore = makeStore(std::move(loaded->state));
  storage->attach(*openStore);

  // Switching off strips deviceSecrets from the open store and from every stored state; the flush
  // writes the open store's change.
  ASSERT_TRUE(reencrypt(std::nullopt));
  ASSERT_TRUE(storage->flush());
  // Only the host remains in the mail plugin's settings.
  const Json kept = {{"host", "smtp.example"}};
  EXPECT_EQ(openStore->getPluginSettings("mail").value(), kept);
  for (const char* id : {"current", "ws:ws_b"}) {
    SCOPED_TRACE(id);
    // Parses each stored plain state to check the stripped secret and that the project survived.
    auto state = normaliseWorkspaceText(plainTexts(std::nullopt).at(id), {clock, i18n});
    ASSERT_TRUE(state) << state.error().message;
    EXPECT_EQ(state->state.plugins.settings->at("mail"), kept);
    EXPECT_EQ(state->state.projects.size(), 1u);
  }
  const std::string bytes = fileBytes();
  EXPECT_EQ(bytes.find("Kilo Token"), std::string::npos) << "no secret in the file or its log";
  EXPECT_EQ(bytes.find("Lima Token"), std::string::npos);
}

// Plain copies of the data the program wrote before encryption was switched on: a record set aside as
// unreadable, the states of limited mode and of an older version in the settings store, and what
// was set aside from those.
class PlainCopiesTest : public DataEncryptionTest {
protected:
  // Plain leftovers: set-aside copies in the database, states in the settings store, a copy set
  // aside from one, an older version's state and an older registry.
  void plantCopies()
  {
    auto db = database();
    ASSERT_TRUE(db.writeState("current.corrupt-100", R"({"projects":[{"name":"Charlie Secret")", 0, 1));
    ASSERT_TRUE(db.writeMetaData("workspaces.corrupt-100", R"({"workspaces":[{"name":"Delta Secret")", 1));
    putSetting("tallyhour-v1", stateWithProject("Echo Secret"));
    putSetting("tallyhour-v1@ws_b", stateWithProject("Foxtrot Secret"));
    putSetting("tallyhour-v1.corrupt-100", stateWithProject("Golf Secret"));
    putSetting("tallylite-v1", stateWithProject("Hotel Secret"));
    putSetting("tallyhour-workspaces-v1", R"({"workspaces":[{"name":"India Secret"}]})");
  }

  // Every name above that some file of the data folder still holds.
  std::vector<std::string> secretsOnDisk()
  {
    std::string bytes;
    // Reads every file in the folder, the settings database and SQLite's side files included.
    for (const auto& entry : std::filesystem::directory_iterator(folder())) {
      std::ifstream in(entry.path(), std::ios::binary);
      bytes.append(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> found;
    // Nine names, one per fixture record or plant, each searched with " Secret" appended.
    for (const char* name :
         {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel", "India"}) {
      if (bytes.find(std::string(name) + " Secret") != std::string::npos)
        found.emplace_back(name);
    }
    return found;
  }
};

TEST_F(PlainCopiesTest, SwitchingOnLeavesNoPlainCopyInAnyFileOfTheDataFolder)
{
  plantCopies();
  ASSERT_TRUE(start());
  // The plants must be visible before the switch, so an empty result afterwards means they were
  // removed.
  ASSERT_FALSE(secretsOnDisk().empty());
  ASSERT_TRUE(reencrypt(newKey()));
  EXPECT_EQ(secretsOnDisk(), std::vector<std::string>());
  // A switch that finishes its clean-up leaves nothing pending.
  EXPECT_EQ(setting("tallyhour-scrub-pending"), std::nullopt);
  EXPECT_EQ(setting("tallyhour-data-crypto-v1").has_value(), true) << "the settings themselves stay";
}

TEST_F(PlainCopiesTest, ACompactionKeptFromFinishingIsDoneByTheNextStart)
{
  plantCopies();
  ASSERT_TRUE(start());
  DataEncryption encryption = newKey();
  SecretKey key = keyOf(encryption.params);
  {
    // Another process in the middle of reading keeps the log from being emptied.
    auto reader = sqlite::Connection::open(folder() / "tallyhour.sqlite3", 100);
    // An open read transaction on a separate connection keeps SQLite from emptying its log.
    ASSERT_TRUE(reader && reader->exec("BEGIN").has_value());
    ASSERT_TRUE(reader->queryInteger("SELECT count(*) FROM state"));
    ASSERT_TRUE(reencrypt(std::move(encryption))) << "the switch itself succeeded";
    // The switch records the unfinished clean-up as pending, with the value "remove".
    EXPECT_EQ(setting("tallyhour-scrub-pending"), "remove");
    // Ending the read lets the next start finish the clean-up.
    ASSERT_TRUE(reader->exec("COMMIT").has_value());
  }

  // The key is loaded before the start, which resumes the pending clean-up.
  keyCodec.swapKey(std::move(key));
  ASSERT_TRUE(start());
  // The pending flag is cleared and no plain copy remains.
  EXPECT_EQ(setting("tallyhour-scrub-pending"), std::nullopt);
  EXPECT_EQ(secretsOnDisk(), std::vector<std::string>());
}

} // namespace
} // namespace tallyhour
