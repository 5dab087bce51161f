#include "core/storage/storage_errors.hpp"

#include "storage_fixture.hpp"

#include <gtest/gtest.h>

namespace tallyhour {
namespace {

using testing::stateWithProject;

using testing::StorageFixture;

std::string projectName(const LoadedWorkspace& loaded)
{
  return loaded.state.projects.empty() ? "" : loaded.state.projects.front().name;
}

class StorageStartupTest : public StorageFixture {
protected:
  Result<LoadedWorkspace> start(StartMode mode = StartMode::normal)
  {
    storage = std::make_unique<Storage>(context());
    return storage->initialise(mode);
  }

  std::unique_ptr<Storage> storage;
};

TEST_F(StorageStartupTest, ImportsAnOldStateOnceAsRevisionOneAndKeepsTheLegacyKey)
{
  putSetting("tallylite-v1", stateWithProject("Old"));
  auto loaded = start();
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_TRUE(loaded->migrated);
  EXPECT_EQ(projectName(*loaded), "Old");
  EXPECT_EQ(storage->status().mode, StorageMode::database);
  EXPECT_EQ(storage->status().revision, 1);
  storage.reset();

  auto db = database();
  EXPECT_EQ(db.readState("current").value()->revision, 1);
  EXPECT_TRUE(db.hasMeta("local-storage-import-v1").value());
  EXPECT_EQ(setting("tallylite-v1"), stateWithProject("Old")) << "the legacy copy stays";

  // A second start does not import again, even when the record is gone meanwhile.
  ASSERT_TRUE(db.removeCreatedState("current", WorkspaceDatabase::ImportMarker::no).has_value());
  auto again = start();
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->migrated);
  EXPECT_TRUE(again->state.projects.empty());
  EXPECT_EQ(again->state.activityScope, ActivityScope::global) << "a brand-new workspace";
  EXPECT_EQ(storage->status().revision, 1);
}

TEST_F(StorageStartupTest, TakesTheFirstStoredOfTheStateKeys)
{
  struct Case {
    std::vector<std::pair<std::string, std::string>> stored;
    std::string expected;
  };
  const Case cases[] = {
      {{{"tallyhour-v1", "A"}, {"tallylite-v1", "B"}, {"project-time-tracker-v1", "C"}}, "A"},
      {{{"tallylite-v1", "B"}, {"project-time-tracker-v1", "C"}}, "B"},
      {{{"project-time-tracker-v1", "C"}}, "C"},
  };
  for (const auto mode : {StartMode::normal, StartMode::limited}) {
    for (const auto& c : cases) {
      replaceFolder();
      for (const auto& [key, name] : c.stored)
        putSetting(key, stateWithProject(name));
      auto loaded = start(mode);
      ASSERT_TRUE(loaded);
      EXPECT_EQ(projectName(*loaded), c.expected);
      storage.reset();
      EXPECT_EQ(setting("tallyhour-v1"), stateWithProject(c.expected)) << "copied to the current key";
    }
  }
}

TEST_F(StorageStartupTest, AStateThatIsNotJsonStopsTheStartNamingItsKeyAndChangesNothing)
{
  struct Case {
    StartMode mode;
    std::string key;
    std::vector<std::pair<std::string, std::string>> alsoStored;
  };
  const std::vector<std::pair<std::string, std::string>> secondWorkspaceActive = {
      {"tallyhour-workspaces-v1",
       R"({"version":1,"workspaces":[{"id":"ws_default","recordId":"current",)"
       R"("status":"active"},{"id":"ws_b","recordId":"ws:ws_b","status":"active"}]})"},
      {"tallyhour-active-workspace", "ws_b"},
  };
  const Case cases[] = {
      {StartMode::limited, "tallyhour-v1", {}},
      {StartMode::limited, "project-time-tracker-v1", {}},
      {StartMode::limited, "tallyhour-v1@ws_b", secondWorkspaceActive},
      {StartMode::normal, "tallyhour-v1", {}},
      {StartMode::normal, "tallylite-v1", {}},
      // An unreadable current key is not passed over for a readable legacy one.
      {StartMode::normal, "tallyhour-v1", {{"tallylite-v1", stateWithProject("Old")}}},
  };
  for (const Case& c : cases) {
    replaceFolder();
    for (const auto& [key, value] : c.alsoStored)
      putSetting(key, value);
    putSetting(c.key, "{");
    const auto loaded = start(c.mode);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().code, "storage-corrupt");
    EXPECT_TRUE(loaded.error().message.starts_with("Stored data under \"" + c.key + "\" could not be read: "))
        << loaded.error().message;
    EXPECT_EQ(loaded.error().details.at("key"), c.key);
    EXPECT_EQ(loaded.error().details.at("raw"), "{");
    EXPECT_EQ(storage->status().mode, StorageMode::uninitialized);
    storage.reset();
    EXPECT_EQ(setting(c.key), "{");
    if (c.mode == StartMode::normal) {
      auto db = database();
      EXPECT_EQ(db.readState("current").value(), std::nullopt);
      EXPECT_FALSE(db.hasMeta("local-storage-import-v1").value()) << "the import is still to do";
    }
  }
}

TEST_F(StorageStartupTest, DiscardingSetsTheDamagedTextAsideAndStartsEmpty)
{
  putSetting("tallyhour-v1", "{");
  const auto corrupt = start(StartMode::limited);
  ASSERT_FALSE(corrupt);
  ASSERT_TRUE(storage->setCorruptAside(corrupt.error(), Storage::RawSaved::no).has_value());
  const auto loaded = storage->initialise(StartMode::limited);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->state.projects.empty());
  storage.reset();
  EXPECT_EQ(setting("tallyhour-v1"), std::nullopt);
  EXPECT_EQ(setting("tallyhour-v1.corrupt-" + std::to_string(clock.now())), "{");
}

TEST_F(StorageStartupTest, WhenTheCopyDoesNotFitOnlyASavedDownloadAllowsDiscarding)
{
  const std::string damaged = "{" + std::string(600, 'x');
  putSetting("tallyhour-v1", damaged);
  storage = std::make_unique<Storage>(context(1000)); // no room for a second copy
  const auto corrupt = storage->initialise(StartMode::limited);
  ASSERT_FALSE(corrupt);

  const auto refused = storage->setCorruptAside(corrupt.error(), Storage::RawSaved::no);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "corrupt-not-set-aside");
  EXPECT_EQ(setting("tallyhour-v1"), damaged) << "nothing is removed";

  ASSERT_TRUE(storage->setCorruptAside(corrupt.error(), Storage::RawSaved::yes).has_value());
  EXPECT_EQ(setting("tallyhour-v1"), std::nullopt);
  EXPECT_TRUE(storage->initialise(StartMode::limited).has_value());
}

TEST_F(StorageStartupTest, ADamagedDatabaseRecordIsNeverOverwrittenAndCanBeSetAside)
{
  {
    auto db = database();
    ASSERT_TRUE(db.writeState("current", "{", 6, 1).has_value());
  }
  const auto corrupt = start();
  ASSERT_FALSE(corrupt);
  EXPECT_EQ(corrupt.error().code, "storage-corrupt");
  EXPECT_EQ(corrupt.error().details.at("key"), "current");
  EXPECT_EQ(database().readState("current").value()->data, "{");

  ASSERT_TRUE(storage->setCorruptAside(corrupt.error(), Storage::RawSaved::no).has_value());
  const auto loaded = storage->initialise(StartMode::normal);
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_TRUE(loaded->state.projects.empty());
  const auto aside = database().readState("current.corrupt-" + std::to_string(clock.now())).value();
  ASSERT_TRUE(aside);
  EXPECT_EQ(aside->data, "{");
  EXPECT_EQ(aside->revision, 7);
}

// Reads every stored text as locked, as the encryption codec does without a data key.
class LockedCodec final : public StoredDataCodec {
public:
  Result<std::string> seal(std::string plain) const override { return plain; }
  Result<std::string> open(std::string) const override { return std::unexpected(storageLockedError()); }
};

// Changes what it reads back, like a storage engine that does not return what it was given.
class AlteringCodec final : public StoredDataCodec {
public:
  Result<std::string> seal(std::string plain) const override { return plain; }
  Result<std::string> open(std::string stored) const override
  {
    const auto at = stored.find("Old");
    return at == std::string::npos ? stored : stored.replace(at, 3, "New");
  }
};

TEST_F(StorageStartupTest, EncryptedDataWithoutKeyStopsTheStart)
{
  database().writeState("current", "{\"v\":1}", 0, 1).value();
  const LockedCodec locked;
  Storage lockedStorage({folder(), clock, i18n, locked, [](auto) {}});
  const auto loaded = lockedStorage.initialise(StartMode::normal);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), storageLockedError());
  EXPECT_EQ(loaded.error().message, "Stored data is encrypted and still locked");
}

TEST_F(StorageStartupTest, AnImportThatDoesNotReadBackTheSameIsTakenBackAndTriedAgainNextTime)
{
  putSetting("tallyhour-v1", stateWithProject("Old"));
  const AlteringCodec altering;
  {
    Storage altered({folder(), clock, i18n, altering, [](auto) {}});
    const auto loaded = altered.initialise(StartMode::normal);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().code, "migration-verification-failed");
  }
  {
    auto db = database();
    EXPECT_EQ(db.readState("current").value(), std::nullopt);
    EXPECT_FALSE(db.hasMeta("local-storage-import-v1").value());
  }
  auto loaded = start();
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->migrated);
  EXPECT_EQ(projectName(*loaded), "Old");
}

TEST_F(StorageStartupTest, ADatabaseOfANewerVersionIsReportedAndLimitedModeStillStarts)
{
  {
    auto raw = sqlite::Connection::open(folder() / "tallyhour.sqlite3", 100);
    ASSERT_TRUE(raw && raw->exec("PRAGMA user_version = 9").has_value());
  }
  const auto refused = start();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "database-newer-version");
  const auto limited = storage->initialise(StartMode::limited);
  ASSERT_TRUE(limited);
  EXPECT_EQ(storage->status().mode, StorageMode::fallback);
  EXPECT_TRUE(storage->status().degraded);
}

TEST_F(StorageStartupTest, OpensTheWorkspaceNamedAsActiveWithItsOwnRecordAndKeys)
{
  const std::string registry =
      R"({"version":1,"workspaces":[{"id":"ws_default","recordId":"current","status":"active"},)"
      R"({"id":"ws_b","recordId":"ws:ws_b","type":"team_member","name":"  Second   one ","status":"active"}]})";
  ASSERT_TRUE(database().writeState("ws:ws_b", stateWithProject("Second"), 0, 1).has_value());
  {
    auto raw = sqlite::Connection::open(folder() / "tallyhour.sqlite3", 100);
    ASSERT_TRUE(raw &&
                raw->run("INSERT INTO meta (id, data) VALUES ('workspaces', ?1)", registry).has_value());
  }
  putSetting("tallyhour-active-workspace", "ws_b");
  putSetting("tallyhour-workspaces-v1", registry);
  putSetting("tallyhour-v1@ws_b", stateWithProject("Second, degraded"));

  auto loaded = start();
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(loaded->workspace.id, "ws_b");
  EXPECT_EQ(loaded->workspace.type, WorkspaceType::team_member);
  EXPECT_EQ(loaded->workspace.name, "Second one");
  EXPECT_EQ(projectName(*loaded), "Second");

  auto degraded = storage->initialise(StartMode::limited);
  ASSERT_TRUE(degraded);
  EXPECT_EQ(projectName(*degraded), "Second, degraded");
}

} // namespace
} // namespace tallyhour
