/*
 * Exercises the restore path for backup documents: opening and unlocking them, the safety backup
 * of the current state taken before anything is replaced, the two restore modes, and the messages
 * shown on refusal. RestoreTest starts a real storage and workspace store on a temporary data
 * folder and wires them into RestoreServices. Every safety backup goes to the in-memory
 * MemoryTarget, which either stores it in a folder map or records a download. Most tests start an
 * instance, change its state, open a document, call restoreBackup (or prepareRestore followed by
 * applyRestore), then check the store, the plugin files and the target. A failed restore is
 * expected to leave state, version and files as they were.
 */
#include "core/backup/restore.hpp"

#include "core/crypto/envelope.hpp"
#include "core/model/serialise.hpp"
#include "core/plugins/registry.hpp"

#include "bench/workspace_generator.hpp"
#include "storage_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>

namespace tallyhour {
namespace {

using testing::TempDir;

// The backup folder and the downloads, kept in memory; the folder can be made to refuse.
class MemoryTarget final : public BackupTarget {
public:
  // Reports whether a backup folder is configured; when it is false the restore sends the safety
  // backup to download instead, as the free-name test shows.
  bool hasFolder() const override { return folderSet; }
  // Fails with the code in folderFails when one is set, before any name check. A name already in
  // the map fails with "exists" and is never overwritten, which is what drives callers to try the
  // next numbered name.
  Result<void> saveToFolder(std::string_view fileName, std::string_view content) override
  {
    if (folderFails)
      return fail(*folderFails);
    if (folder.contains(std::string(fileName)))
      return fail("exists");
    folder.emplace(fileName, content);
    return {};
  }
  // Never fails. std::map::emplace leaves an existing entry alone, so a second download under the
  // same name keeps the first content.
  Result<void> download(std::string_view fileName, std::string_view content) override
  {
    downloads.emplace(fileName, content);
    return {};
  }

  // Switched on by tests to make restores store safety backups in the folder map instead of
  // downloading them.
  bool folderSet = false;
  // When set, every folder save fails with this error code, whatever the name.
  std::optional<std::string> folderFails;
  // File name to content. std::less<> enables lookups by string_view as well as by string.
  std::map<std::string, std::string, std::less<>> folder;
  std::map<std::string, std::string, std::less<>> downloads;
};

class RestoreTest : public testing::StorageFixture {
protected:
  // One running instance: storage on a data folder and the store attached to it.
  struct Instance {
    // Declared before storage, so storage, which is attached to this store, is destroyed first
    // when the Instance goes away.
    std::unique_ptr<WorkspaceStore> store;
    std::unique_ptr<Storage> storage;
  };

  // tzset makes the C library reread TZ, so local times in backup names and texts are computed for
  // Berlin in every test.
  void SetUp() override
  {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }

  // Initialises storage on the given folder and throws with the storage message if loading fails.
  // Only then is the store built from the loaded state and storage attached to it; attach needs
  // the store to exist, so the order cannot be swapped.
  std::unique_ptr<Instance> start(const std::filesystem::path& folder)
  {
    auto instance = std::make_unique<Instance>();
    StorageContext settings = context();
    settings.folder = folder;
    instance->storage = std::make_unique<Storage>(settings);
    auto loaded = instance->storage->initialise(StartMode::normal);
    if (!loaded)
      throw std::runtime_error(loaded.error().message);
    instance->store = makeStore(std::move(loaded->state));
    instance->storage->attach(*instance->store);
    return instance;
  }

  // The files callback asks storage anew on each call, so a restore sees the files present at that
  // moment. The flush callback writes the store out and then drains the fixture's event loop, so
  // work queued by the flush has run before the result is returned. loaded is this workspace's
  // data key, null meaning no data encryption. The preferences are English and light, unlike those
  // of the backups the source method builds.
  RestoreServices services(Instance& instance, const DataEncryption* loaded = nullptr)
  {
    Storage* storage = instance.storage.get();
    return RestoreServices{*instance.store,
                           storage->activeWorkspace(),
                           [storage] { return storage->files(); },
                           [this, storage] {
                             const bool saved = storage->flush();
                             loop.runAll();
                             return saved;
                           },
                           target,
                           loaded,
                           {"en", "light"},
                           {}};
  }

  // A workspace with plugin data (tags, notes, calendar) and plugin files, as the source of a backup.
  UserBackupInput source(Instance& instance)
  {
    // Large enough to fill every list, with tagged entries, appointments and notes so that plugin
    // data is present in the backup.
    bench::WorkspaceShape shape;
    shape.entries = 400;
    shape.projects = 12;
    shape.customers = 4;
    shape.invoices = 6;
    shape.activities = 20;
    shape.taggedEntries = 50;
    shape.appointments = 20;
    shape.notes = 10;
    // The generated text goes through the same normalisation as a workspace file being loaded.
    auto loaded = normaliseWorkspaceText(bench::generateWorkspaceJson(shape), {clock, i18n});
    EXPECT_TRUE(loaded.has_value());
    WorkspaceState state = loaded->state;
    // Gives the backup a non-default interface setting.
    state.settings.onboardingCompleted = true;
    // Publishing the state and writing two plugin files makes the collected backup cover both data
    // and files; the round-trip test expects exactly these two files.
    instance.store->replaceAll(state);
    auto files = instance.storage->files();
    EXPECT_TRUE(files.has_value());
    EXPECT_TRUE(files->write("tallyhour.notes", "exports/a.md", "# Notes\nü").has_value());
    EXPECT_TRUE(files->write("tallyhour.team", "reports/2026-01.json", R"({"hours":3})").has_value());
    // French and dark differ from the English and light preferences passed by the services method,
    // so a full restore has to report them back as a change.
    return UserBackupInput{state,
                           *collectBackupFiles([&] { return instance.storage->files(); }),
                           instance.storage->activeWorkspace(),
                           {"fr", "dark"},
                           clock.now()};
  }

  // Any failure to open or read the files yields an empty list, so comparisons against expected
  // files fail instead of throwing.
  static std::vector<BackupFile> filesOf(Instance& instance)
  {
    auto files = instance.storage->files();
    return files ? files->readAll().value_or(std::vector<BackupFile>{}) : std::vector<BackupFile>{};
  }

  // Throws on a parse failure, so the test stops with the parser's message.
  OpenedBackup open(std::string text)
  {
    auto opened = OpenedBackup::parse(std::move(text), i18n);
    if (!opened)
      throw std::runtime_error(opened.error().message);
    return std::move(*opened);
  }

  // Every services object built here refers to this member: tests change its flags after building
  // services, and the restore still sees them.
  MemoryTarget target;
};

TEST_F(RestoreTest, RoundTripIntoAnEmptyDataFolderGivesTheSameStatePlainAndEncrypted)
{
  TempDir sourceFolder;
  auto from = start(sourceFolder.path());
  const UserBackupInput input = source(*from);
  ASSERT_EQ(input.files.size(), 2u);
  auto key = createDataKey("the password of then", i18n);
  ASSERT_TRUE(key.has_value());

  // Runs the same backup once plain (no key) and once encrypted with the data key created above.
  for (const DataEncryption* loaded :
       {static_cast<const DataEncryption*>(nullptr), static_cast<const DataEncryption*>(&*key)}) {
    SCOPED_TRACE(loaded ? "encrypted" : "plain");
    const auto made = makeUserBackup(input, loaded, i18n);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->sealing, loaded ? Sealing::encrypted : Sealing::plain);

    // A fresh empty folder for each pass means the restore never needs a safety backup and the two
    // passes cannot see each other's data.
    TempDir emptyFolder;
    {
      // This instance lives only inside the block, so it is closed before the same folder is
      // reopened below.
      auto into = start(emptyFolder.path());
      OpenedBackup backup = open(made->text);
      EXPECT_EQ(backup.sealed(), loaded != nullptr);
      if (backup.sealed()) {
        // Without a loaded key, unlock returns false rather than an error: the caller must then
        // ask for the password.
        EXPECT_EQ(backup.unlock(static_cast<const DataEncryption*>(nullptr), i18n), false)
            << "no key here: ask";
        ASSERT_TRUE(backup.unlock("the password of then", i18n).has_value());
      }
      auto restoring = services(*into);
      const auto outcome = restoreBackup(backup, RestoreMode::everything, restoring);
      ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
      EXPECT_EQ(outcome->notice, "Backup restored successfully.");
      EXPECT_EQ(outcome->language, Language::fr);
      EXPECT_EQ(outcome->theme, "dark");
      EXPECT_TRUE(target.downloads.empty()) << "an empty workspace needs no safety backup";
      // Only the encrypted backup carries credentials, so only then are they offered.
      EXPECT_EQ(outcome->credentials.contains("tallyhour.mail"), loaded != nullptr)
          << "offered for take-over";
    }
    // Reopening from disk checks that the restore was persisted, not just held in the store's
    // memory.
    auto reopened = start(emptyFolder.path());
    const Json restored = Json::parse(serialiseWorkspace(reopened->store->state()));
    // Credentials stay behind: a plain backup leaves them out, and a workspace without data
    // encryption does not keep those of an encrypted one.
    Json expected = Json::parse(serialiseWorkspace(input.state));
    // deviceSecrets are removed from every plugin's settings in the expected state, because the
    // workspace restored into has no data encryption.
    for (auto& [pluginId, settings] : expected["plugins"]["settings"].items())
      settings.erase("deviceSecrets");
    // Only the keys of the source state are compared, so fields the restored state may add are not
    // checked.
    for (const auto& [key, value] : expected.items())
      EXPECT_EQ(restored[key], value) << key;
    EXPECT_EQ(filesOf(*reopened), input.files);
  }
}

TEST_F(RestoreTest, WrongPasswordKeepsTheBackupClosed)
{
  auto app = start(folder());
  auto key = createDataKey("older password", i18n);
  ASSERT_TRUE(key.has_value());
  const auto made = makeUserBackup(UserBackupInput{app->store->state()}, &*key, i18n);
  ASSERT_TRUE(made.has_value());
  OpenedBackup backup = open(made->text);
  // A wrong password yields an error, not false, and leaves the backup sealed.
  const auto refused = backup.unlock("newer password", i18n);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "The password does not match this backup.");
  EXPECT_TRUE(backup.sealed());
  auto restoring = services(*app);
  // Restoring a backup that is still sealed is refused with backupEncrypted.
  EXPECT_EQ(restoreBackup(backup, RestoreMode::everything, restoring).error().code, "backupEncrypted");
  EXPECT_EQ(backup.unlock(&*key, i18n), true) << "the loaded key of its time opens it";
  EXPECT_FALSE(backup.sealed());
}

TEST_F(RestoreTest, FailedSafetyBackupLeavesTheWorkspaceUntouched)
{
  auto app = start(folder());
  ASSERT_TRUE(app->store->addProject("Kept").has_value());
  ASSERT_TRUE(app->storage->files()->write("tallyhour.notes", "keep.md", "mine").has_value());
  // Flushing puts the project and the note file on disk before the restore attempt.
  ASSERT_TRUE(app->storage->flush());
  const std::string before = serialiseWorkspace(app->store->state());
  const auto version = app->store->version();

  target.folderSet = true;
  // The folder is configured but every save fails, so the safety backup cannot be stored. The
  // document has a scope, so it would otherwise replace the files as well.
  target.folderFails = "folderMissing";
  const OpenedBackup backup = open(
      R"({"format":"tallyhour-backup","formatVersion":1,"scope":{},"data":{"projects":[],"entries":[]},"files":[]})");
  auto restoring = services(*app);
  // Both modes must refuse, since either would replace existing data.
  for (const RestoreMode mode : {RestoreMode::everything, RestoreMode::dataOnly}) {
    const auto refused = restoreBackup(backup, mode, restoring);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message,
              "The safety backup could not be stored in the backup folder. Nothing was restored.");
  }
  EXPECT_EQ(serialiseWorkspace(app->store->state()), before);
  // The store version is checked as well as the content.
  EXPECT_EQ(app->store->version(), version) << "no change was published";
  EXPECT_EQ(filesOf(*app), (std::vector<BackupFile>{{"tallyhour.notes", "keep.md", "mine"}}));
}

TEST_F(RestoreTest, SafetyBackupGoesToTheFolderUnderAFreeNameOrIsDownloaded)
{
  auto app = start(folder());
  ASSERT_TRUE(app->store->addProject("Old").has_value());
  const OpenedBackup backup = open(R"({"projects":[{"id":"p9","name":"New"}],"entries":[]})");

  target.folderSet = true;
  // Attempt 0 is the first name the safety backup would use; occupying it forces the restore on to
  // the next attempt.
  const std::string first = backupFolderName(BackupKind::safety, clock.now(),
                                             app->storage->activeWorkspace().id, 0, Sealing::plain);
  target.folder.emplace(first, "taken");
  auto restoring = services(*app);
  ASSERT_TRUE(restoreBackup(backup, RestoreMode::everything, restoring).has_value());
  // The occupied entry, plus the safety backup stored under attempt 1.
  ASSERT_EQ(target.folder.size(), 2u);
  const auto second = target.folder.find(backupFolderName(
      BackupKind::safety, clock.now(), app->storage->activeWorkspace().id, 1, Sealing::plain));
  ASSERT_NE(second, target.folder.end());
  EXPECT_EQ(Json::parse(second->second)["data"]["projects"][0]["name"], "Old")
      << "the state before the restore";
  EXPECT_EQ(app->store->state().projects.front().name, "New");

  // Without a folder, the same restore falls back to a download named by safetyDownloadName.
  target.folderSet = false;
  ASSERT_TRUE(restoreBackup(backup, RestoreMode::everything, restoring).has_value());
  EXPECT_EQ(target.downloads.size(), 1u);
  EXPECT_TRUE(target.downloads.contains(safetyDownloadName(clock.now(), Sealing::plain)));
}

TEST_F(RestoreTest, BackupWithoutFilesLeavesNoneButOlderDocumentsKeepThem)
{
  auto app = start(folder());
  const auto write = [&] {
    ASSERT_TRUE(app->storage->files()->write("tallyhour.notes", "old.md", "x").has_value());
  };
  auto restoring = services(*app);

  write();
  // createBackup with no files writes no files key, yet, as the restore below shows, its document
  // still clears the existing plugin files.
  const std::string withoutFiles = plainBackupText(createBackup(WorkspaceState{}, {}));
  ASSERT_FALSE(Json::parse(withoutFiles).contains("files"));
  ASSERT_TRUE(restoreBackup(open(withoutFiles), RestoreMode::everything, restoring).has_value());
  EXPECT_EQ(filesOf(*app), std::vector<BackupFile>{});

  write();
  // A bare projects/entries document without scope leaves the existing file in place.
  ASSERT_TRUE(restoreBackup(open(R"({"projects":[],"entries":[]})"), RestoreMode::everything, restoring));
  EXPECT_EQ(filesOf(*app).size(), 1u) << "a document without scope says nothing about files";
}

TEST_F(RestoreTest, FolderSaveGivesUpAfterTenTakenNames)
{
  target.folderSet = true;
  // Fills every name the save may try, attempt 0 up to kBackupFolderAttempts - 1.
  for (int attempt = 0; attempt < kBackupFolderAttempts; ++attempt)
    target.folder.emplace(backupFolderName(BackupKind::regular, 0, "ws_a", attempt, Sealing::plain), "");
  const auto saved = saveIntoBackupFolder(target, BackupKind::regular, 0, "ws_a", Sealing::plain, "{}");
  ASSERT_FALSE(saved.has_value());
  // The target's last error code is passed through unchanged.
  EXPECT_EQ(saved.error().code, "exists");
  // folderSaveMessage maps "exists" to the generic folder text and tooLarge to its own text.
  EXPECT_EQ(folderSaveMessage(saved.error(), i18n), "The backup folder could not be used.");
  EXPECT_EQ(folderSaveMessage(Error{"tooLarge", {}, {}}, i18n),
            "The backup is too large for the backup folder.");
}

TEST_F(RestoreTest, DataOnlyKeepsCompanyAndServicesButReplacesEntriesAndNotes)
{
  auto app = start(folder());
  WorkspaceState current = app->store->state();
  // The current workspace gets a company, settings, an enabled plugin, plugin settings and a note,
  // so each can be checked for being kept or replaced.
  current.company.name = "Current GmbH";
  current.company.invoiceNumberPrefix = "RE-";
  current.settings.backupReminderDays = 30;
  current.plugins.enabled.mutate()["tallyhour.notes"] = true;
  current.plugins.settings.mutate()["tallyhour.mail"] = Json{{"host", "mail.current.test"}};
  current.plugins.data.mutate()["tallyhour.notes"]["notes"] =
      normalisePluginRecords(Json::parse(R"([{"id":"n-old"}])"));
  app->store->replaceAll(current);

  const OpenedBackup backup = open(R"({"format":"tallyhour-backup","formatVersion":1,"data":{
      "projects":[{"id":"p1","name":"Restored"}],
      "entries":[{"id":"e1","projectId":"p1","startTime":1767225600000,"durationMs":3600000}],
      "invoices":[{"id":"i1","number":"RE-0007","projectId":"p1"}],
      "company":{"name":"Backup AG"},
      "settings":{"backupReminderDays":1},
      "plugins":{"enabled":{"tallyhour.calendar":false},"settings":{"tallyhour.mail":{"host":"mail.backup.test"}},
                 "data":{"tallyhour.notes":{"notes":[{"id":"n-new"}]},"tallyhour.calendar":{"events":[{"id":"c"}]}}}}})");
  auto restoring = services(*app);
  // Naming only the calendar plugin as disabled makes the notice list it, because the backup
  // carries calendar data.
  restoring.disabledPluginName = [](std::string_view id) -> std::optional<std::string> {
    return id == "tallyhour.calendar" ? std::optional<std::string>("Calendar") : std::nullopt;
  };
  const auto outcome = restoreBackup(backup, RestoreMode::dataOnly, restoring);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
  EXPECT_EQ(outcome->notice,
            "Data restored from the backup. Settings and services are unchanged. The backup also "
            "contains data of disabled plugins (Calendar). It appears as soon as you enable the plugins.");
  EXPECT_FALSE(outcome->language.has_value()) << "preferences only with everything";

  const WorkspaceState& after = app->store->state();
  EXPECT_EQ(after.company.name, "Current GmbH");
  // Worked number: the restored invoice RE-0007 carries the current prefix RE-, so its number is 7
  // and the next invoice number becomes 8.
  EXPECT_EQ(after.company.nextInvoiceNumber, 8) << "past the restored invoice numbers";
  EXPECT_EQ(after.settings.backupReminderDays, 30);
  EXPECT_TRUE(after.settings.onboardingCompleted);
  EXPECT_EQ(after.plugins.settings->at("tallyhour.mail")["host"], "mail.current.test");
  EXPECT_EQ(after.plugins.enabled->at("tallyhour.notes"), true);
  ASSERT_EQ(after.entries.size(), 1u);
  EXPECT_EQ(after.entries.front().id, "e1");
  EXPECT_EQ(after.projects.front().name, "Restored");
  // Plugin data follows the backup in this mode: the old note n-old is gone and only n-new
  // remains.
  const auto& notes = after.plugins.data->at("tallyhour.notes").at("notes");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes.front()["id"], "n-new");
}

TEST_F(RestoreTest, EverythingOffersCredentialsAndReportsDroppedRecords)
{
  auto app = start(folder());
  // The second project has no id and the entry points at a project that does not exist, so each is
  // dropped: 1 + 1 = 2 skipped records in the notice.
  const OpenedBackup backup = open(R"({"projects":[{"id":"p1","name":"A"},{"name":"no id"}],
      "entries":[{"id":"e1","projectId":"missing","startTime":0,"durationMs":1}],
      "plugins":{"settings":{"tallyhour.jira":{"site":"x","deviceSecrets":{"token":"t"}}}},
      "settings":{},"company":{}})");
  auto restoring = services(*app);
  const auto outcome = restoreBackup(backup, RestoreMode::everything, restoring);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
  EXPECT_EQ(outcome->notice, "Backup restored. 2 invalid records were skipped (1 projects, 1 entries).");
  // The jira deviceSecrets come back as credentials keyed by plugin id, for the take-over prompt.
  EXPECT_EQ(outcome->credentials, Json::parse(R"({"tallyhour.jira":{"token":"t"}})"));
  EXPECT_FALSE(app->store->state().plugins.settings->at("tallyhour.jira").contains("deviceSecrets"))
      << "not kept in a workspace without data encryption";
}

TEST_F(RestoreTest, RefusesInvalidDocumentsWithTheirMessages)
{
  auto app = start(folder());
  auto restoring = services(*app);
  // Format version 3 is refused as too new. A document with entries but no projects lacks the
  // project list, and one with neither is not recognised as backup data at all.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"format":"tallyhour-backup","formatVersion":3,"data":{"projects":[],"entries":[]}})",
       "The backup was created by a newer Tallyhour version. Please update the app first."},
      {R"({"entries":[]})", "The backup does not contain a valid project list."},
      {R"({"nothing":1})", "The backup does not contain valid Tallyhour data."}};
  for (const auto& [document, message] : cases) {
    const auto refused = restoreBackup(open(document), RestoreMode::everything, restoring);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, message);
  }
  // Text that is not JSON is refused by parse, before any restore is attempted.
  EXPECT_EQ(OpenedBackup::parse("{not json", i18n).error().message, "The backup could not be read.");
}

TEST_F(RestoreTest, ReadsFilesUpToFiftyMebibytes)
{
  const auto path = folder() / "backup.json";
  {
    std::ofstream out(path);
    out << R"({"projects":[],"entries":[]})";
  }
  EXPECT_TRUE(OpenedBackup::readFile(path, i18n).has_value());
  // resize_file pads the file with zero bytes to one byte past the limit; the error reported is
  // the size, not the content the padding makes invalid.
  std::filesystem::resize_file(path, kMaxRestoreFileBytes + 1);
  EXPECT_EQ(OpenedBackup::readFile(path, i18n).error().message,
            "The file is too large (maximum 50 MB). Please choose a smaller file.");
  // A missing file fails with the unreadable code.
  EXPECT_EQ(OpenedBackup::readFile(folder() / "missing.json", i18n).error().code, "backupUnreadable");
}

TEST_F(RestoreTest, ChoiceTextWarnsAboutOtherWorkspacesAndNamesTheSafetyBackup)
{
  // The active workspace is a team member of team t1, named Team A.
  const WorkspaceEntry active{"ws_a", WorkspaceType::team_member, "Team A", Json{{"teamId", "t1"}}};
  const std::string modes = i18n.t("backup.restore.modes");
  struct Case {
    const char* workspace;
    bool safetyBackup;
    bool folder;
    std::string text;
  };
  // A different workspace type gets the different-kind warning. The same type with team t2 gets
  // the different-team warning. The same team with another id names the source workspace. The
  // active workspace itself adds no prefix, and a null workspace leaves only the mode text. The
  // safety and folder flags choose which safety-backup sentence is appended.
  const Case cases[] = {
      {R"({"id":"ws_b","name":"Own","type":"self_managed"})", false, false,
       "Caution: the backup comes from “Own”, a different kind of workspace than “Team A”. Team data will "
       "then "
       "not fit together. Better create a matching workspace and restore it there. " +
           modes},
      {R"({"id":"ws_b","name":"Team B","type":"team_member","link":{"teamId":"t2"}})", false, false,
       "Caution: the backup comes from “Team B” and belongs to a different team than “Team A”. " + modes},
      {R"({"id":"ws_b","name":"Copy","type":"team_member","link":{"teamId":"t1"}})", true, true,
       "The backup comes from the workspace “Copy” and replaces the data of “Team A”. " + modes +
           " A safety backup of the current state is stored in the backup folder automatically first."},
      {R"({"id":"ws_a","name":"Team A","type":"team_member","link":{"teamId":"t1"}})", true, false,
       modes + " A safety backup of the current state is downloaded automatically first."},
      {"null", false, false, modes},
  };
  for (const auto& c : cases) {
    // Each workspace JSON is spliced into a minimal valid document.
    const OpenedBackup backup =
        open(std::string(R"({"workspace":)") + c.workspace + R"(,"projects":[],"entries":[]})");
    EXPECT_EQ(restoreChoiceText(backup, active, c.safetyBackup, c.folder, i18n), c.text) << c.workspace;
  }
}

TEST_F(RestoreTest, AnyDataTheRestoreReplacesGetsASafetyBackup)
{
  const auto records = [](const char* json) { return normalisePluginRecords(Json::parse(json)); };
  struct Case {
    const char* what;
    std::function<void(WorkspaceState&)> change;
    bool withFile;
    bool safetyBackup;
  };
  // Each case changes one part of an otherwise new workspace; only the interface-only change
  // expects no safety backup.
  const Case cases[] = {
      {"nothing but interface settings", [](WorkspaceState& s) { s.settings.onboardingCompleted = true; },
       false, false},
      {"notes",
       [&](WorkspaceState& s) {
         s.plugins.data.mutate()["tallyhour.notes"]["notes"] = records(R"([{"id":"n1"}])");
       },
       false, true},
      {"a company profile", [](WorkspaceState& s) { s.company.name = "Own GmbH"; }, false, true},
      {"a blocked area",
       [](WorkspaceState& s) {
         s.blockedAreas = BlockedAreaList(std::vector<BlockedArea>{{"b1", 0, 60'000}});
       },
       false, true},
      {"plugin settings",
       [](WorkspaceState& s) {
         s.plugins.settings.mutate()["tallyhour.mail"] = Json{{"host", "smtp.test"}};
       },
       false, true},
      {"an activity",
       [](WorkspaceState& s) {
         s.activities = ActivityList(std::vector<Activity>{{"a1", {}, "Review"}});
       },
       false, true},
      {"a running timer", [](WorkspaceState& s) { s.activeTimer = ActiveTimer{"p1"}; }, false, true},
      {"plugin files only", [](WorkspaceState&) {}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh data folder and an empty download list, so earlier cases leave
    // nothing behind; with no folder set, safety backups are downloads.
    replaceFolder();
    target.downloads.clear();
    auto app = start(folder());
    WorkspaceState current = app->store->state();
    c.change(current);
    app->store->replaceAll(current);
    if (c.withFile) {
      ASSERT_TRUE(app->storage->files()->write("tallyhour.team", "report.json", "{}").has_value());
    }

    auto restoring = services(*app);
    // The document has a scope, so it replaces plugin files too, which is why a lone plugin file
    // already calls for a safety backup.
    const auto restored = restoreBackup(
        open(
            R"({"format":"tallyhour-backup","formatVersion":1,"scope":{},"data":{"projects":[],"entries":[]}})"),
        RestoreMode::everything, restoring);
    ASSERT_TRUE(restored.has_value()) << restored.error().message;
    ASSERT_EQ(target.downloads.size(), c.safetyBackup ? 1u : 0u);
    if (c.safetyBackup) {
      const Json safety = Json::parse(target.downloads.begin()->second);
      // The safety backup holds the state exactly as it was before the restore, and carries a
      // files list only when there was a file.
      EXPECT_EQ(safety["data"], Json::parse(serialiseWorkspace(current)));
      EXPECT_EQ(safety.contains("files"), c.withFile);
    }
  }
}

TEST_F(RestoreTest, PluginFilesThatCannotBeReadStopTheRestore)
{
  auto app = start(folder());
  ASSERT_TRUE(app->store->addProject("Kept").has_value());
  const std::string before = serialiseWorkspace(app->store->state());
  auto restoring = services(*app);
  // The files callback now fails, so the plugin files cannot be read for the safety backup.
  restoring.files = []() -> Result<PluginFiles> { return fail("readFailed"); };

  const auto refused = restoreBackup(
      open(
          R"({"format":"tallyhour-backup","formatVersion":1,"scope":{},"data":{"projects":[],"entries":[]}})"),
      RestoreMode::everything, restoring);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "safetyFilesUnreadable");
  EXPECT_EQ(refused.error().message,
            "The plugin files could not be read for the safety backup. Nothing was restored.");
  // The failed read stops the restore before the state changes and before anything is downloaded.
  EXPECT_EQ(serialiseWorkspace(app->store->state()), before);
  EXPECT_TRUE(target.downloads.empty());
}

TEST_F(RestoreTest, ChangesMadeWhileTheUserChoseGetASafetyBackupBeforeTheyAreReplaced)
{
  const OpenedBackup backup = open(R"({"projects":[{"id":"p9","name":"Restored"}],"entries":[]})");
  for (const bool folderFailsLater : {false, true}) {
    SCOPED_TRACE(folderFailsLater ? "the second safety backup fails" : "both safety backups stored");
    replaceFolder();
    // Reset by assignment, keeping the fixture member that the services built below refer to.
    target = MemoryTarget{};
    target.folderSet = true;
    auto app = start(folder());
    ASSERT_TRUE(app->store->addProject("Before").has_value());
    auto restoring = services(*app);
    const WorkspaceState began = app->store->state();
    // prepareRestore already stores the first safety backup, of the state when the user began, as
    // the folder count of 1 confirms.
    auto prepared = prepareRestore(backup, RestoreMode::everything,
                                   restoring.input(began, collectBackupFiles(restoring.files)));
    ASSERT_TRUE(prepared.has_value()) << prepared.error().message;
    ASSERT_EQ(target.folder.size(), 1u);

    // Another window adds a project while the dialogs are open.
    ASSERT_TRUE(app->store->addProject("Meanwhile").has_value());
    // Making the folder fail only now hits the second safety backup, the one applyRestore takes of
    // the newer state.
    if (folderFailsLater)
      target.folderFails = "folderMissing";
    // The store changed after prepareRestore, so applyRestore has to store a safety backup of the
    // current state before replacing anything.
    const auto applied = applyRestore(std::move(*prepared), restoring);

    const auto projectNames = [](const Json& state) {
      std::vector<std::string> names;
      for (const Json& project : state["projects"])
        names.push_back(project["name"]);
      return names;
    };
    if (folderFailsLater) {
      ASSERT_FALSE(applied.has_value());
      EXPECT_EQ(applied.error().code, "safetyBackupFailed");
      EXPECT_EQ(projectNames(Json::parse(serialiseWorkspace(app->store->state()))),
                (std::vector<std::string>{"Before", "Meanwhile"}))
          << "nothing replaced";
      continue;
    }
    ASSERT_TRUE(applied.has_value()) << applied.error().message;
    ASSERT_EQ(target.folder.size(), 2u);
    // The second backup uses attempt 1, because attempt 0 already holds the first.
    const auto second = target.folder.find(backupFolderName(
        BackupKind::safety, clock.now(), app->storage->activeWorkspace().id, 1, Sealing::plain));
    ASSERT_NE(second, target.folder.end());
    EXPECT_EQ(projectNames(Json::parse(second->second)["data"]),
              (std::vector<std::string>{"Before", "Meanwhile"}));
    EXPECT_EQ(app->store->state().projects.front().name, "Restored");
  }
}

TEST_F(RestoreTest, BackupSealedByAnEarlierVersionStillRestores)
{
  // Written before the sealed part carried a copy of the readable header.
  const auto fixture = std::filesystem::path(TALLYHOUR_SOURCE_DIR) /
                       "tests/core/backup/fixtures/encrypted-format-2-without-sealed-header.enc.json";
  auto read = OpenedBackup::readFile(fixture, i18n);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  OpenedBackup backup = std::move(*read);
  ASSERT_TRUE(backup.sealed());
  ASSERT_TRUE(backup.unlock("fixture password", i18n).has_value());

  auto app = start(folder());
  auto restoring = services(*app);
  const auto outcome = restoreBackup(backup, RestoreMode::everything, restoring);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
  EXPECT_EQ(app->store->state().projects.front().name, "Fixture project");
  EXPECT_EQ(app->store->state().entries.front().note, "written before");
  EXPECT_EQ(filesOf(*app), (std::vector<BackupFile>{{"tallyhour.notes", "a.md", "# kept"}}));
  // Credentials inside the sealed part are still offered after the restore.
  EXPECT_EQ(outcome->credentials, Json::parse(R"({"tallyhour.mail":{"password":"s3cret"}})"));
}

TEST_F(RestoreTest, SealedBackupIsRefusedWhenItsHeaderWasAlteredOrItsFormatIsTooNew)
{
  auto key = createDataKey("the password", i18n);
  ASSERT_TRUE(key.has_value());
  WorkspaceState state;
  state.projects = ProjectList(std::vector<Project>{Project{"p1", "Sealed"}});
  const WorkspaceEntry workspace{"ws_a", WorkspaceType::self_managed, "A", Json::object()};
  // The backup includes credentials and one plugin file, so the header's scope records both, which
  // the cases below alter.
  const auto made = encryptedBackupText(
      createBackup(state, {Credentials::included, {{"tallyhour.notes", "n.md", "x"}}, workspace}), &*key);
  ASSERT_TRUE(made.has_value());
  const Json original = Json::parse(*made);

  // Keeps the original readable header but seals new content and sets the outer version, so the
  // header and the sealed part can disagree.
  const auto sealedWith = [&](const Json& inner, const Json& outerVersion) {
    Json outer = original;
    outer["formatVersion"] = outerVersion;
    outer["encryption"] = *encryptWithLoadedKey(inner.dump(), &*key);
    return outer;
  };
  // The original content with only the inner version raised.
  Json newerInside = Json::parse(*decryptBackup(original, &*key));
  newerInside["formatVersion"] = 3;

  struct Case {
    const char* what;
    std::function<void(Json&)> alter;
    const char* code; // at reading, else at opening
    bool atReading;
  };
  // Header fields that the sealed part also carries are compared at unlock and reported as
  // backupTampered. An unknown format, or an outer version that is too new or missing, is refused
  // while reading.
  const Case cases[] = {
      {"unaltered", [](Json&) {}, nullptr, false},
      {"scope removed", [](Json& d) { d.erase("scope"); }, "backupTampered", false},
      {"file count changed", [](Json& d) { d["scope"]["files"] = 0; }, "backupTampered", false},
      {"credentials flag changed", [](Json& d) { d["scope"]["deviceSecrets"] = false; }, "backupTampered",
       false},
      {"time changed", [](Json& d) { d["exportedAt"] = "2030-01-01T00:00:00.000Z"; }, "backupTampered",
       false},
      {"application changed", [](Json& d) { d["application"] = "Other"; }, "backupTampered", false},
      {"workspace type changed", [](Json& d) { d["workspaceType"] = "team_member"; }, "backupTampered",
       false},
      {"version lowered", [](Json& d) { d["formatVersion"] = 1; }, "backupTampered", false},
      {"version raised outside", [](Json& d) { d["formatVersion"] = 3; }, "backupFormatTooNew", true},
      {"version missing outside", [](Json& d) { d.erase("formatVersion"); }, "backupFormatTooNew", true},
      {"another format outside", [](Json& d) { d["format"] = "other"; }, "invalidBackup", true},
      {"version raised inside", [&](Json& d) { d = sealedWith(newerInside, 2); }, "backupFormatTooNew",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json document = original;
    c.alter(document);
    auto read = OpenedBackup::parse(document.dump(2), i18n);
    if (c.atReading) {
      // A successful read is compared as the text (read), which matches no error code, so an
      // unexpected success fails visibly.
      EXPECT_EQ(read ? "(read)" : read.error().code, c.code);
      continue;
    }
    ASSERT_TRUE(read.has_value());
    const auto unlocked = read->unlock(&*key, i18n);
    if (!c.code) {
      EXPECT_EQ(unlocked, true);
      continue;
    }
    EXPECT_EQ(unlocked ? "(opened)" : unlocked.error().code, c.code);
    // A refused unlock leaves the backup sealed.
    EXPECT_TRUE(read->sealed());
  }

  Json tampered = original;
  tampered["scope"]["files"] = 0;
  OpenedBackup backup = open(tampered.dump());
  // Unlocking with the password instead of the loaded key yields the user-facing tampering
  // message.
  const auto refused = backup.unlock("the password", i18n);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "The backup was changed after it was created and cannot be restored.");
}

TEST_F(RestoreTest, PluginsRestoreWithoutDialogsAfterTheSafetyBackup)
{
  auto app = start(folder());
  ASSERT_TRUE(app->store->addProject("Before").has_value());
  auto restoring = services(*app);
  PluginHost host;
  // The host hook sends a plugin's restore request into restoreBackupDocument with the same
  // services, so that path gets the same safety backup and checks.
  host.restoreBackup = [&](const Json& document) -> Result<std::string> {
    auto outcome = TRY(restoreBackupDocument(document, restoring));
    return outcome.notice;
  };
  // A registry with a single plugin manifest, whose API is fetched below.
  PluginRegistry registry(
      PluginRegistryContext{*app->store, clock, i18n, WorkspaceType::self_managed, host},
      {PluginManifest{{{"id", "tallyhour.sync"}, {"name", "Sync"}, {"version", "1"}}, {}}});
  PluginApi& api = **registry.getPluginApi("tallyhour.sync");

  const Json document = Json::parse(R"({"format":"tallyhour-backup","formatVersion":1,"scope":{"files":1},
      "data":{"projects":[{"id":"p1","name":"From the plugin"}],"entries":[]},
      "files":[{"pluginId":"tallyhour.sync","name":"state.json","text":"{}"}]})");
  // Restoring through the plugin API runs straight through; no choice or credentials dialog is
  // involved.
  ASSERT_TRUE(api.app().restoreBackup(document).has_value());
  EXPECT_EQ(app->store->state().projects.front().name, "From the plugin");
  EXPECT_EQ(target.downloads.size(), 1u) << "the safety backup of the project before";
  EXPECT_EQ(filesOf(*app), (std::vector<BackupFile>{{"tallyhour.sync", "state.json", "{}"}}));

  // Format version 9 is refused as too new, and the state restored earlier stays in place.
  const auto refused = api.app().restoreBackup(Json{{"format", "tallyhour-backup"}, {"formatVersion", 9}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "backupFormatTooNew");
  EXPECT_EQ(app->store->state().projects.front().name, "From the plugin");
}

} // namespace
} // namespace tallyhour
