#include "core/storage/data_folder.hpp"
#include "core/storage/settings_store.hpp"
#include "core/storage/workspace_database.hpp"

#include "test_environment.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace tallyhour {
namespace {

using testing::TempDir;

class WorkspaceDatabaseTest : public ::testing::Test {
protected:
  WorkspaceDatabase open()
  {
    auto db = WorkspaceDatabase::open(file);
    if (!db)
      throw std::runtime_error(db.error().message);
    return std::move(*db);
  }
  sqlite::Connection raw()
  {
    auto connection = sqlite::Connection::open(file, 1000);
    if (!connection)
      throw std::runtime_error(connection.error().message);
    return std::move(*connection);
  }

  TempDir dir;
  std::filesystem::path file = dir / "tallyhour.sqlite3";
};

TEST_F(WorkspaceDatabaseTest, CreatesSchemaVersionTwoInWriteAheadMode)
{
  open();
  auto db = raw();
  EXPECT_EQ(db.queryInteger("PRAGMA user_version").value(), 2);
  auto mode = db.prepare("PRAGMA journal_mode");
  ASSERT_TRUE(mode && mode->step().value());
  EXPECT_EQ(mode->text(0), "wal");
  EXPECT_EQ(db.queryInteger("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                            "('state', 'meta', 'files')")
                .value(),
            3);
}

TEST_F(WorkspaceDatabaseTest, UpgradesAnOlderSchemaKeepingItsRecords)
{
  {
    auto db = raw();
    ASSERT_TRUE(db.exec("CREATE TABLE state (id TEXT PRIMARY KEY NOT NULL, revision INTEGER NOT NULL, "
                        "data TEXT NOT NULL, updatedAt INTEGER NOT NULL);"
                        "INSERT INTO state VALUES ('current', 4, '{}', 1);"
                        "PRAGMA user_version = 1")
                    .has_value());
  }
  auto db = open();
  EXPECT_EQ(db.stateRevision("current").value(), 4);
  EXPECT_TRUE(db.writeFile("current|p|a", "x", 1).has_value()) << "the files table was added";
  EXPECT_EQ(raw().queryInteger("PRAGMA user_version").value(), 2);
}

TEST_F(WorkspaceDatabaseTest, RefusesADatabaseOfANewerVersionAndLeavesItAlone)
{
  ASSERT_TRUE(raw().exec("CREATE TABLE future (x); PRAGMA user_version = 3").has_value());
  const auto opened = WorkspaceDatabase::open(file);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().code, "database-newer-version");
  auto db = raw();
  EXPECT_EQ(db.queryInteger("PRAGMA user_version").value(), 3);
  EXPECT_EQ(db.queryInteger("SELECT count(*) FROM sqlite_master WHERE name = 'state'").value(), 0);
}

TEST_F(WorkspaceDatabaseTest, EveryWriteRaisesTheRevisionAboveBothStoredAndKnown)
{
  struct Case {
    std::optional<std::int64_t> stored;
    std::int64_t known;
    std::int64_t written;
  };
  const Case cases[] = {
      {std::nullopt, 0, 1}, // first write
      {5, 5, 6},            // the usual case
      {5, 2, 6},            // another process wrote meanwhile: above the stored one
      {2, 7, 8},            // the record went back (restored file): never below what was known
  };
  auto db = open();
  for (const auto& c : cases) {
    ASSERT_TRUE(raw().exec("DELETE FROM state").has_value());
    if (c.stored) {
      ASSERT_TRUE(db.writeState("current", "{}", *c.stored - 1, 0).has_value());
    }
    ASSERT_EQ(db.stateRevision("current").value(), c.stored);
    EXPECT_EQ(db.writeState("current", "{\"v\":1}", c.known, 99).value(), c.written);
    const auto stored = db.readState("current").value();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->revision, c.written);
    EXPECT_EQ(stored->data, "{\"v\":1}");
    EXPECT_EQ(stored->updatedAt, 99);
  }
}

TEST_F(WorkspaceDatabaseTest, CreatesAFirstRecordOnlyOnceAndMarksTheImportInTheSameStep)
{
  auto db = open();
  using Marker = WorkspaceDatabase::ImportMarker;
  EXPECT_TRUE(db.createState("current", "{\"a\":1}", 10, Marker::write).value());
  EXPECT_TRUE(db.hasMeta(WorkspaceDatabase::importMarkerId).value());
  EXPECT_FALSE(db.createState("current", "{\"b\":2}", 20, Marker::no).value());
  EXPECT_EQ(db.readState("current").value()->data, "{\"a\":1}");
  EXPECT_EQ(db.readState("current").value()->revision, 1);

  ASSERT_TRUE(db.removeCreatedState("current", Marker::write).has_value());
  EXPECT_EQ(db.readState("current").value(), std::nullopt);
  EXPECT_FALSE(db.hasMeta(WorkspaceDatabase::importMarkerId).value());
}

// A database file is outside input: one prepared by someone else must not run SQL of theirs when
// ours touches it.
TEST_F(WorkspaceDatabaseTest, RefusesADatabaseWithTriggersOrViewsAndGuardsItsSchema)
{
  const char* const hostile[] = {
      "CREATE TRIGGER leak AFTER UPDATE ON state BEGIN INSERT INTO files VALUES ('x', NEW.data, 0, 0); END",
      "CREATE VIEW everything AS SELECT * FROM state",
  };
  for (const char* statement : hostile) {
    SCOPED_TRACE(statement);
    std::filesystem::remove(file);
    open();
    ASSERT_TRUE(raw().exec(statement).has_value());
    const auto opened = WorkspaceDatabase::open(file);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().code, "database-unexpected-schema");
    const auto settings = SettingsStore::open(file);
    ASSERT_FALSE(settings.has_value());
    EXPECT_EQ(settings.error().code, "database-unexpected-schema");
  }

  // Defensive mode: not even our own connection can rewrite the schema behind SQLite's back.
  std::filesystem::remove(file);
  open();
  auto db = raw();
  (void)db.exec("PRAGMA writable_schema = ON");
  EXPECT_FALSE(
      db.exec("UPDATE sqlite_schema SET sql = 'CREATE TABLE state (x)' WHERE name = 'state'").has_value());
}

TEST_F(WorkspaceDatabaseTest, TheFileAndItsLogAreTheUsersAlone)
{
  // What SQLite would give new files under a usual umask: readable for everyone.
  const mode_t previousMask = ::umask(022);
  {
    auto db = open();
    ASSERT_TRUE(db.writeState("current", "{}", 0, 1).has_value());
    for (const char* name : {"tallyhour.sqlite3", "tallyhour.sqlite3-wal", "tallyhour.sqlite3-shm"})
      EXPECT_EQ(std::filesystem::status(dir / name).permissions(), std::filesystem::perms(0600)) << name;
  }
  // A file an older version left readable for others is made private when opened.
  std::filesystem::permissions(file, std::filesystem::perms(0644));
  open();
  EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0600));
  ::umask(previousMask);
}

TEST(DataFolder, IsMadePrivateWhetherNewOrNot)
{
  const TempDir dir;
  const auto fresh = dir / "new" / "data";
  ASSERT_TRUE(ensureDataFolder(fresh).has_value());
  EXPECT_EQ(std::filesystem::status(fresh).permissions(), std::filesystem::perms(0700));
  std::filesystem::permissions(fresh, std::filesystem::perms(0755));
  ASSERT_TRUE(ensureDataFolder(fresh).has_value());
  EXPECT_EQ(std::filesystem::status(fresh).permissions(), std::filesystem::perms(0700));
  std::ofstream(dir / "file") << "x";
  EXPECT_EQ(ensureDataFolder(dir / "file").error().code, "data-folder-failed");
}

} // namespace
} // namespace tallyhour
