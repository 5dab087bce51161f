/*
 * Drives the backup and restore commands end to end through a test Instance that takes named calls
 * and returns replies, then checks those replies, the backup folder's listing and the files
 * written to a downloads folder. Each test starts windows through launch, which points downloads
 * at a per-test temporary folder and readies storage and English texts before any other call. The
 * helpers backUp and restore replay the call sequences the page issues. Tests share no state
 * beyond the temporary folder, which is fresh for each one.
 */
#include "core/base/base64.hpp"
#include "shell/app/handlers.hpp"
#include "tests/shell/app_test_support.hpp"
#include "tests/shell/shell_test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tallyhour::shell {
namespace {

using testing::Instance;
using testing::refusalCode;

// Returns the names of the folder's entries, sorted. A folder that does not exist gives an empty
// list instead of the error directory_iterator would raise, so tests can count downloads that may
// never have been made.
std::vector<std::string> filesIn(const std::filesystem::path& folder)
{
  std::vector<std::string> names;
  if (std::filesystem::exists(folder)) {
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order, so sorting lets tests pick files by position.
  std::ranges::sort(names);
  return names;
}

// Keeps the order the main view lists its projects in; at() throws on a missing key, so a
// malformed view fails the test instead of giving an empty name.
std::vector<std::string> projectNames(Instance& window)
{
  std::vector<std::string> names;
  const Json view = window.call("query.mainView").value;
  for (const Json& project : view.at("projects"))
    names.push_back(project.at("project").at("name").get<std::string>());
  return names;
}

// Every window a test launches shares the same downloads folder, so download files from several
// instances land in one place.
class BackupCommandsTest : public ::testing::Test {
protected:
  std::unique_ptr<Instance> launch(const std::filesystem::path& folder)
  {
    auto window = std::make_unique<Instance>(folder);
    // Set before any backup call so a download lands in the test's own folder.
    window->window.downloads = downloads;
    // Commands need initialised storage first; the delete-all test shows query.mainView refused
    // with storage-not-initialized until this call is made again.
    EXPECT_TRUE(window->call("storage.initialise", {{"limited", false}}).ok);
    // Tests compare messages as English text, so the language is fixed.
    EXPECT_TRUE(window->call("core.setLanguage", {{"language", "en"}}).ok);
    return window;
  }

  // A backup as the page makes it: the input, the document on the worker, then the bookkeeping.
  static Reply backUp(Instance& window, std::string_view destination)
  {
    // A refused beginBackup is returned as is, so callers can read its code, such as
    // backupNothingToSave or folderInvalid, and no make or finish follows.
    const Reply begun = window.call("core.beginBackup", {{"destination", destination}});
    if (!begun.ok)
      return begun;
    EXPECT_TRUE(window.call("core.makeBackup").ok);
    return window.call("core.finishBackup");
  }

  // A restore as the page runs it once the user chose `mode`.
  static Reply restore(Instance& window, const Json& source, std::string_view mode)
  {
    // endRestore is issued on every path, refusals included, so the bad-input test can start a new
    // restore for each case without the previous one still holding the job.
    EXPECT_TRUE(window.call("core.beginRestore").ok);
    // The source names a file from the backup folder's listing or carries the backup's text as
    // base64; a refusal here skips prepare and apply.
    Reply reply = window.call("core.openRestore", source);
    if (reply.ok) {
      reply = window.call("core.prepareRestore", {{"mode", mode}});
      if (reply.ok)
        reply = window.call("core.applyRestore");
    }
    EXPECT_TRUE(window.call("core.endRestore").ok);
    return reply;
  }

  // backups and downloads are only paths; the backup folder exists only in tests that create it.
  testing::TempDir data;
  std::filesystem::path backups = data / "backups";
  std::filesystem::path downloads = data / "downloads";
};

TEST_F(BackupCommandsTest, BackUpNowListsTheBackupAndLoadingItBringsADeletedProjectBack)
{
  std::filesystem::create_directories(backups);
  auto window = launch(data / "app");
  // The folder set here is what the chooser dialog returns, and titles records the dialogs shown.
  window->window.folder = backups.string();
  EXPECT_EQ(window->call("core.chooseBackupFolder").value, "Backup folder saved.");
  EXPECT_EQ(window->window.titles, std::vector<std::string>{"Choose backup folder"});

  // An empty workspace has nothing to store.
  EXPECT_EQ(window->call("query.backupSettings").value["canBackUpNow"], false);
  // Refused before anything is written, as the backup's history below holds a single entry.
  EXPECT_EQ(refusalCode(backUp(*window, "folder")), "backupNothingToSave");

  const Json project = window->call("core.addProject", {{"name", "Website"}}).value;
  const Reply stored = backUp(*window, "folder");
  ASSERT_TRUE(stored.ok) << stored.value.dump();
  EXPECT_EQ(stored.value, "Backup stored in the backup folder.");
  const Json settings = window->call("query.backupSettings").value;
  EXPECT_NE(settings["reminder"]["lastBackup"], "No backup yet");
  EXPECT_EQ(settings["reminder"]["status"], "Backup up to date");

  const Json history = window->call("query.backupHistory", {{"folder", backups.string()}}).value;
  ASSERT_EQ(history.size(), 1u) << history.dump();
  EXPECT_EQ(history[0]["safety"], false);
  EXPECT_EQ(history[0]["sealing"], "Unencrypted");
  // A null workspace marks a backup made from the active workspace.
  EXPECT_EQ(history[0]["workspace"], nullptr) << "the active workspace's own backup";
  EXPECT_EQ(history[0]["readable"], true);

  // Deleting one project and adding another lets the restore show both effects: the backed-up
  // project returns and the newer one is dropped.
  ASSERT_TRUE(window->call("core.deleteProject", {{"projectId", project["id"]}}).ok);
  ASSERT_TRUE(window->call("core.addProject", {{"name", "Made after"}}).ok);
  EXPECT_EQ(projectNames(*window), std::vector<std::string>{"Made after"});

  // Mode "everything" replaces the whole workspace, which is why "Made after" disappears.
  const Reply restored = restore(*window, {{"fileName", history[0]["fileName"]}}, "everything");
  ASSERT_TRUE(restored.ok) << restored.value.dump();
  EXPECT_EQ(restored.value["notice"], "Backup restored successfully.");
  EXPECT_EQ(restored.value["credentials"], nullptr);
  EXPECT_EQ(projectNames(*window), std::vector<std::string>{"Website"});

  // The state before the restore was kept as a safety backup beside it.
  const Json after = window->call("query.backupHistory", {{"folder", backups.string()}}).value;
  // Two entries: the backup restored from and the safety backup of the state just replaced, listed
  // first as the newer one.
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0]["safety"], true) << "newest first";

  // A restart reads the restored workspace.
  window->settle();
  // The instance is destroyed after settling, and a new one on the same data folder must read the
  // restored projects from storage.
  window.reset();
  auto again = launch(data / "app");
  EXPECT_EQ(projectNames(*again), std::vector<std::string>{"Website"});
}

TEST_F(BackupCommandsTest, ADownloadLandsInTheDownloadFolderAndRestoresIntoAFreshDataFolder)
{
  auto first = launch(data / "first");
  ASSERT_TRUE(first->call("core.addProject", {{"name", "Carried over"}}).ok);
  const Reply downloaded = backUp(*first, "download");
  ASSERT_TRUE(downloaded.ok) << downloaded.value.dump();
  EXPECT_EQ(downloaded.value, "Backup downloaded.");
  const auto names = filesIn(downloads);
  ASSERT_EQ(names.size(), 1u);
  // Download names carry this prefix and a .plain.json suffix for an unencrypted backup.
  EXPECT_TRUE(names[0].starts_with("tallyhour-backup-") && names[0].ends_with(".plain.json")) << names[0];

  std::ifstream in(downloads / names[0]);
  // The whole file is read so it can be handed over as base64, as a file picked in the page would
  // be.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto fresh = launch(data / "fresh");
  EXPECT_EQ(fresh->call("query.onboarding").value["due"], true);
  ASSERT_TRUE(fresh->call("core.beginRestore").ok);
  const Json opened = fresh->call("core.openRestore", {{"base64", encodeBase64(text)}}).value;
  EXPECT_EQ(opened["sealed"], false);
  // The choice text offered before restoring mentions no safety backup when the workspace holds
  // nothing.
  EXPECT_EQ(opened["choice"].get<std::string>().find("safety backup"), std::string::npos)
      << "an empty workspace needs no safety backup: " << opened["choice"];
  ASSERT_TRUE(fresh->call("core.prepareRestore", {{"mode", "everything"}}).ok);
  ASSERT_TRUE(fresh->call("core.applyRestore").ok);
  ASSERT_TRUE(fresh->call("core.endRestore").ok);
  EXPECT_EQ(projectNames(*fresh), std::vector<std::string>{"Carried over"});
  EXPECT_EQ(fresh->call("query.onboarding").value["due"], false) << "a restore completes onboarding";
  // Still one file: an empty workspace gives no safety download.
  EXPECT_EQ(filesIn(downloads).size(), 1u) << "no safety download of an empty workspace";
}

TEST_F(BackupCommandsTest, ARestoreThatCannotStoreItsSafetyBackupChangesNothing)
{
  std::filesystem::create_directories(backups);
  auto window = launch(data / "app");
  window->window.folder = backups.string();
  ASSERT_TRUE(window->call("core.chooseBackupFolder").ok);
  ASSERT_TRUE(window->call("core.addProject", {{"name", "Keep me"}}).ok);
  ASSERT_TRUE(backUp(*window, "folder").ok);
  const std::string name =
      window->call("query.backupHistory", {{"folder", backups.string()}}).value.at(0).at("fileName");
  // The backup is read into memory before the folder is removed, so the restore below works from
  // its content and not from the folder.
  std::ifstream in(backups / name);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(window->call("core.addProject", {{"name", "Newer"}}).ok);

  // The drive is gone: the safety backup cannot be stored, so nothing is replaced.
  std::filesystem::remove_all(backups);
  const Reply refused = restore(*window, {{"base64", encodeBase64(text)}}, "everything");
  EXPECT_EQ(refusalCode(refused), "safetyBackupFailed");
  EXPECT_EQ(refused.value["message"],
            "The safety backup could not be stored in the backup folder. Nothing was restored.");
  // Both projects remain, including the one made after the backup, so the refused safety backup
  // stopped the replacement.
  EXPECT_EQ(projectNames(*window), (std::vector<std::string>{"Keep me", "Newer"}));
  const Reply missing = window->call("query.backupHistory", {{"folder", backups.string()}});
  EXPECT_EQ(refusalCode(missing), "folderMissing");
  EXPECT_EQ(
      missing.value["message"],
      "The backup folder cannot be reached. Check that the drive is connected, or choose another folder.");
}

TEST_F(BackupCommandsTest, BadInputIsRefusedWithItsMessageAndOneJobRunsAtATime)
{
  auto window = launch(data / "app");
  ASSERT_TRUE(window->call("core.addProject", {{"name", "Untouched"}}).ok);
  struct Case {
    std::string base64;
    std::string code;
  };
  // Each case pairs restore input with the refusal code expected; the last is one byte over
  // kMaxRestoreFileBytes.
  const std::vector<Case> cases = {
      {encodeBase64("not json at all"), "backupUnreadable"},
      {encodeBase64(R"({"format":"tallyhour-backup","formatVersion":3,"data":{"projects":[],"entries":[]}})"),
       "backupFormatTooNew"},
      {encodeBase64(R"({"hello":"world"})"), "invalidBackup"},
      // Bytes that are not UTF-8 are refused, not repaired into other text.
      {encodeBase64("{\"projects\":[{\"id\":\"p1\",\"name\":\"\xFF\"}],\"entries\":[]}"), "backupUnreadable"},
      {"not base64!", "backupUnreadable"},
      {encodeBase64(std::string(kMaxRestoreFileBytes + 1, ' ')), "fileTooLarge"},
  };
  // After every refusal the workspace must still hold only "Untouched".
  for (const Case& c : cases) {
    EXPECT_EQ(refusalCode(restore(*window, {{"base64", c.base64}}, "everything")), c.code) << c.code;
    EXPECT_EQ(projectNames(*window), std::vector<std::string>{"Untouched"}) << c.code;
  }
  // A valid document through the same helper is not refused, showing the cases above fail on their
  // content and not on the call sequence; this restore does replace the workspace.
  EXPECT_EQ(
      refusalCode(restore(
          *window, {{"base64", encodeBase64(R"({"projects":[{"id":"p1","name":"Valid"}],"entries":[]})")}},
          "everything")),
      "(accepted)")
      << "the same path takes a valid document";

  // Without a folder, "Back up now" has nowhere to go; a second job waits for the first.
  EXPECT_EQ(refusalCode(window->call("core.beginBackup", {{"destination", "folder"}})), "folderInvalid");
  // Between begin and finish the backup holds the job, so a restore or a full delete is refused as
  // busy.
  ASSERT_TRUE(window->call("core.beginBackup", {{"destination", "download"}}).ok);
  EXPECT_EQ(refusalCode(window->call("core.beginRestore")), "backup-busy");
  EXPECT_EQ(refusalCode(window->call("core.deleteAllData")), "backup-busy");
  ASSERT_TRUE(window->call("core.makeBackup").ok);
  ASSERT_TRUE(window->call("core.finishBackup").ok);
  // After finish the job is gone, so makeBackup without a new begin is refused.
  EXPECT_EQ(refusalCode(window->call("core.makeBackup")), "backup-not-started");
}

TEST_F(BackupCommandsTest, DeleteAllDataErasesTheWorkspaceButKeepsTheBackupFolder)
{
  std::filesystem::create_directories(backups);
  auto window = launch(data / "app");
  window->window.folder = backups.string();
  ASSERT_TRUE(window->call("core.chooseBackupFolder").ok);
  ASSERT_TRUE(window->call("core.addProject", {{"name", "Gone"}}).ok);
  ASSERT_TRUE(window->call("core.deleteAllData").ok);
  // Deleting all data leaves storage uninitialised until it is initialised again.
  EXPECT_EQ(refusalCode(window->call("query.mainView")), "storage-not-initialized");
  ASSERT_TRUE(window->call("storage.initialise", {{"limited", false}}).ok);
  EXPECT_EQ(projectNames(*window), std::vector<std::string>{});
  // The chosen backup folder survives the deletion.
  EXPECT_EQ(window->call("query.backupSettings").value["folder"], backups.string());
}

TEST_F(BackupCommandsTest, DownloadsAreForTheOwnerOnlyAndASecondOneOnTheDayIsStillListedAsABackup)
{
  // With a umask of 0, the owner-only permissions checked below come from how the files are
  // written, not from the umask.
  const testing::ScopedUmask permissive(0);
  auto window = launch(data / "app");
  ASSERT_TRUE(window->call("core.addProject", {{"name", "Twice"}}).ok);
  ASSERT_TRUE(backUp(*window, "download").ok);
  ASSERT_TRUE(backUp(*window, "download").ok);

  const auto names = filesIn(downloads);
  ASSERT_EQ(names.size(), 2u);
  // Sorting puts the second download first: after the shared stem, " (2)" begins with a space,
  // which sorts before the "." of ".plain.json".
  const std::string first = names[1];
  ASSERT_TRUE(first.ends_with(".plain.json")) << first;
  // 11 is the length of ".plain.json"; the second download on the day inserts " (2)" before it.
  EXPECT_EQ(names[0], first.substr(0, first.size() - 11) + " (2).plain.json");
  for (const auto& name : names)
    EXPECT_EQ(std::filesystem::status(downloads / name).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << name;

  // The download folder chosen as the backup folder lists both.
  const Json history = window->call("query.backupHistory", {{"folder", downloads.string()}}).value;
  ASSERT_EQ(history.size(), 2u) << history.dump();
  for (const Json& entry : history)
    EXPECT_EQ(entry["readable"], true) << entry.dump();
}

TEST_F(BackupCommandsTest, AChangeMadeWhileTheRestoreDialogsAreOpenIsKeptInAnotherSafetyBackup)
{
  std::filesystem::create_directories(backups);
  auto window = launch(data / "app");
  window->window.folder = backups.string();
  ASSERT_TRUE(window->call("core.chooseBackupFolder").ok);
  ASSERT_TRUE(window->call("core.addProject", {{"name", "Backed up"}}).ok);
  ASSERT_TRUE(backUp(*window, "folder").ok);
  const std::string name =
      window->call("query.backupHistory", {{"folder", backups.string()}}).value.at(0).at("fileName");

  ASSERT_TRUE(window->call("core.beginRestore").ok);
  ASSERT_TRUE(window->call("core.openRestore", {{"fileName", name}}).ok);
  // The project is added after the restore was opened but before it was prepared.
  ASSERT_TRUE(window->call("core.addProject", {{"name", "Made meanwhile"}}).ok);
  ASSERT_TRUE(window->call("core.prepareRestore", {{"mode", "everything"}}).ok);
  const Reply applied = window->call("core.applyRestore");
  // endRestore comes before the assertion on applied, so the job is released even when applying
  // failed.
  ASSERT_TRUE(window->call("core.endRestore").ok);
  ASSERT_TRUE(applied.ok) << applied.value.dump();
  EXPECT_EQ(projectNames(*window), std::vector<std::string>{"Backed up"});

  bool kept = false;
  // Only safety backups are searched; one of them must hold the project made while the restore was
  // open, since "everything" removed it from the workspace.
  for (const Json& entry : window->call("query.backupHistory", {{"folder", backups.string()}}).value) {
    if (entry["safety"] != true)
      continue;
    std::ifstream in(backups / entry["fileName"].get<std::string>());
    const Json safety = Json::parse(in);
    for (const Json& project : safety["data"]["projects"])
      kept = kept || project["name"] == "Made meanwhile";
  }
  EXPECT_TRUE(kept) << "a safety backup holds the project made while the restore was open";
}

} // namespace
} // namespace tallyhour::shell
