/*
 * Tests the four backup folder commands (list, save, read, delete) against real temporary folders,
 * together with the name rule they share and the no-replace moves beneath save. Each command that
 * takes a name checks it first, then checks that the folder is an absolute existing directory.
 * Each refuses with a short error code, which errorOf pulls out of the failed Result. Save writes
 * a ".partial" file and then moves it into place without replacing anything. Read and delete touch
 * only regular files no larger than kMaxBackupBytes. List skips anything else without a word and
 * describes the rest newest first, read from each file's modification time and content.
 */
#include "shell/services/backup_folder.hpp"
#include "shell/services/no_replace.hpp"

#include "shell_test_support.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallyhour::shell {
namespace {

using testing::errorOf;
using testing::readFile;
using testing::ScopedUmask;
using testing::TempDir;
using testing::writeFile;
namespace fs = std::filesystem;

// A valid encrypted backup name, used wherever a test needs one name the rule accepts.
constexpr const char* kName = "tallyhour-backup-day1-ws_main.enc.json";

// Sets the access and modification times to the same instant. AT_SYMLINK_NOFOLLOW would stamp a
// link itself rather than its target. The ASSERT returns only from this helper, not from the test.
void setModified(const fs::path& path, time_t seconds, long nanoseconds = 0)
{
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// truncate extends the empty file without writing data, so a file just past the size limit costs
// almost no disk space.
void makeSparse(const fs::path& path, off_t size)
{
  writeFile(path, "");
  ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

TEST(BackupFileName, FollowsTheNamingScheme)
{
  // A stem of 120 characters is accepted, and 121 is refused in the next cases.
  const std::string longest(120, 'a');
  const struct {
    std::string name;
    // The cases show the rule. The prefix is tallyhour-backup- or tallyhour-safety-backup-. The
    // stem is non-empty, with no dots, spaces, slashes or non-ASCII. An optional " (n)" follows,
    // with n of at most four digits. The name ends in .json, .plain.json, .enc.json or
    // .encrypted.json, all in lower case.
    bool valid;
  } cases[] = {
      {kName, true},
      {"tallyhour-backup-x.json", true},
      {"tallyhour-backup-x.plain.json", true},
      {"tallyhour-backup-x.encrypted.json", true},
      {"tallyhour-safety-backup-2026-01-01_A-z.json", true},
      {"tallyhour-backup-" + longest + ".encrypted.json", true},
      {"tallyhour-backup-" + longest + "a.json", false},
      {"tallyhour-backup-.json", false},
      {"tallyhour-backup-.enc.json", false},
      {"tallyhour-backup-a.b.json", false},
      {"../tallyhour-backup-x.json", false},
      {"tallyhour-backup-x/../y.json", false},
      {"tallyhour-backup-a b.json", false},
      {"tallyhour-backup-\xC3\xBC.json", false},
      {std::string("tallyhour-backup-a\0b.json", 25), false},
      {"tallyhour-backup-x.JSON", false},
      // A second download on the same day.
      {"tallyhour-backup-2026-01-01 (2).plain.json", true},
      {"tallyhour-safety-backup-x (9999).enc.json", true},
      {"tallyhour-backup-x (12345).json", false},
      {"tallyhour-backup- (2).json", false},
      {"tallyhour-backup-x (2) (3).json", false},
      {"tallyhour-backup-x(2).json", false},
      {"tallyhour-backup-x ().json", false},
      {"tallyhour-backup-x (a).json", false},
      {"tallyhour-backup-x (2).json.partial", false},
      {"tallyhour-backup-x", false},
      {"tallyhour-backup-x.json.partial", false},
      {"Tallyhour-backup-x.json", false},
      {"tallyhour-safety-x.json", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isBackupFileName(c.name), c.valid) << c.name;
}

// Each test gets a fresh TempDir. folder() hands the commands the string path they take.
class BackupFolderTest : public ::testing::Test {
protected:
  std::string folder() const { return temp.path().string(); }
  fs::path at(const std::string& name) const { return temp / name; }

  TempDir temp;
};

// The four commands with a given folder and, for those taking one, a given file name.
struct Command {
  const char* name;
  // Lets one loop drive every command the same way. backup_list ignores the name, and backup_save
  // always writes "{}".
  std::function<Result<Json>(const std::string& folder, const std::string& fileName)> run;
};

const std::vector<Command> kCommands = {
    {"backup_list", [](const std::string& folder, const std::string&) { return backupList(folder); }},
    {"backup_save",
     [](const std::string& folder, const std::string& name) { return backupSave(folder, name, "{}"); }},
    {"backup_read",
     [](const std::string& folder, const std::string& name) { return backupRead(folder, name); }},
    {"backup_delete",
     [](const std::string& folder, const std::string& name) { return backupDelete(folder, name); }},
};

TEST_F(BackupFolderTest, NameIsCheckedBeforeFolder)
{
  for (const auto& command : kCommands) {
    // backup_list takes no name, so it has no name check to order before the folder check.
    if (command.name == std::string_view("backup_list"))
      continue;
    // A relative folder with a bad name still reports nameInvalid, which shows the name is checked
    // first.
    EXPECT_EQ(errorOf(command.run("relative", "../tallyhour-backup-x.json")), "nameInvalid") << command.name;
    EXPECT_EQ(errorOf(command.run(folder(), "tallyhour-backup-a.b.json")), "nameInvalid") << command.name;
    EXPECT_EQ(errorOf(command.run("relative", kName)), "folderInvalid") << command.name;
  }
  // Neither refusal may create anything in the folder.
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST_F(BackupFolderTest, RefusesFoldersThatAreNotAbsoluteExistingDirectories)
{
  writeFile(at("file"), "x");
  fs::create_symlink(at("file"), at("link-to-file"));
  fs::create_symlink(at("gone"), at("dangling"));
  const struct {
    std::string folder;
    const char* code;
  } cases[] = {
      {"", "folderInvalid"},
      {"   ", "folderInvalid"},
      {"backups", "folderInvalid"},
      {"./" + folder(), "folderInvalid"},
      {" " + folder(), "folderInvalid"},
      {at("missing").string(), "folderMissing"},
      {at("file").string(), "folderMissing"},
      {at("link-to-file").string(), "folderMissing"},
      {at("dangling").string(), "folderMissing"},
      // Everything after a NUL would be lost on the way to the kernel, leaving the parent folder.
      {folder() + std::string("\0/sub", 5), "folderMissing"},
  };
  // Every command, list included, must refuse each folder with the same code.
  for (const auto& command : kCommands) {
    for (const auto& c : cases)
      EXPECT_EQ(errorOf(command.run(c.folder, kName)), c.code) << command.name << " '" << c.folder << "'";
  }
  EXPECT_FALSE(fs::exists(at(kName)));
}

TEST_F(BackupFolderTest, FollowsALinkToTheFolder)
{
  fs::create_directory(at("real"));
  fs::create_directory_symlink(at("real"), at("link"));
  const std::string linked = at("link").string();

  // Save, list, read and delete all work through the link, and the file lands in the real
  // directory.
  ASSERT_TRUE(backupSave(linked, kName, "{\"a\":1}"));
  EXPECT_EQ(readFile(at("real") / kName), "{\"a\":1}");
  const auto listed = backupList(linked);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0]["name"], kName);
  EXPECT_EQ(backupRead(linked, kName), Json("{\"a\":1}"));
  EXPECT_EQ(backupDelete(linked, kName), Json(nullptr));
  EXPECT_FALSE(fs::exists(at("real") / kName));
}

TEST_F(BackupFolderTest, SaveWritesTheWholeContentForTheOwnerOnly)
{
  // With the umask cleared, a mode of 0600 can only come from save itself.
  const ScopedUmask mask(0);
  const std::string content = "{\"exportedAt\":\"2026\",\"note\":\"Grüße\\n\"}\r\n";

  EXPECT_EQ(backupSave(folder(), kName, content), Json(nullptr));

  EXPECT_EQ(readFile(at(kName)), content);
  EXPECT_EQ(fs::status(at(kName)).permissions(), fs::perms(0600));
  // Exactly one entry in the folder means no .partial file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
}

TEST_F(BackupFolderTest, SaveNeverReplacesWhatIsThere)
{
  const struct {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::function<void(const fs::path&)> check;
  } cases[] = {
      {"file", [](const fs::path& p) { writeFile(p, std::string("old\0bytes\n", 10)); },
       [](const fs::path& p) { EXPECT_EQ(readFile(p), std::string("old\0bytes\n", 10)); }},
      {"dangling link", [](const fs::path& p) { fs::create_symlink("nowhere", p); },
       [](const fs::path& p) { EXPECT_EQ(fs::read_symlink(p), "nowhere"); }},
      {"directory", [](const fs::path& p) { fs::create_directory(p); },
       [](const fs::path& p) { EXPECT_TRUE(fs::is_empty(p)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir dir;
    c.make(dir / kName);
    EXPECT_EQ(errorOf(backupSave(dir.path().string(), kName, "new")), "exists");
    c.check(dir / kName);
    // symlink_status also sees a dangling link, so no .partial of any kind may remain.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / (std::string(kName) + ".partial"))));
  }
}

TEST_F(BackupFolderTest, StaleTemporaryFileFailsOneSaveAndIsCleared)
{
  const fs::path partial = at(std::string(kName) + ".partial");
  // A leftover .partial from an earlier save blocks the temporary name.
  writeFile(partial, "half a backu");

  // The first save fails on the leftover and removes it, so the next save succeeds.
  EXPECT_EQ(errorOf(backupSave(folder(), kName, "{}")), "writeFailed");
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_FALSE(fs::exists(at(kName)));

  EXPECT_EQ(backupSave(folder(), kName, "{}"), Json(nullptr));
  EXPECT_EQ(readFile(at(kName)), "{}");
  EXPECT_FALSE(fs::exists(partial));
}

TEST_F(BackupFolderTest, SaveThatCannotBeWrittenLeavesNothingBehind)
{
  // A file size limit makes the write itself fail, for root as for anyone else.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // With SIGXFSZ ignored, going past the limit makes write fail with an error instead of ending
  // the process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  const rlimit small{1024, old.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto saved = backupSave(folder(), kName, std::string(4096, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(errorOf(saved), "writeFailed");
  // Nothing is left, not even the .partial file the failed write started.
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST_F(BackupFolderTest, SavesUpToExactly64MiB)
{
  const std::string largest(kMaxBackupBytes, 'x');
  // One byte over the limit is refused before any file is created.
  EXPECT_EQ(errorOf(backupSave(folder(), "tallyhour-backup-over.json", largest + "x")), "tooLarge");
  EXPECT_TRUE(fs::is_empty(temp.path()));

  EXPECT_EQ(backupSave(folder(), kName, largest), Json(nullptr));
  EXPECT_EQ(fs::file_size(at(kName)), kMaxBackupBytes);
  EXPECT_EQ(backupRead(folder(), kName), Json(largest));
}

// A name taken between the save's check and its move must survive: both ways of moving refuse.
TEST_F(BackupFolderTest, FinalMoveNeverReplacesATargetThatAppearedMeanwhile)
{
  const struct {
    const char* strategy;
    Result<void> (*move)(int, const char*, const char*);
  } strategies[] = {{"rename", renameNoReplace}, {"link", linkNoReplace}, {"either", moveNoReplace}};
  for (const auto& s : strategies) {
    SCOPED_TRACE(s.strategy);
    const TempDir dir;
    // O_PATH gives a handle good only for naming entries relative to the directory.
    const int fd = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    writeFile(dir / "new.partial", "new");
    writeFile(dir / "taken", "old");

    const auto refused = s.move(fd, "new.partial", "taken");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "exists");
    EXPECT_EQ(readFile(dir / "taken"), "old");

    // Moving to a free name succeeds and the source is gone afterwards, so the link way also
    // removes the .partial name.
    EXPECT_TRUE(s.move(fd, "new.partial", "free"));
    EXPECT_EQ(readFile(dir / "free"), "new");
    EXPECT_FALSE(fs::exists(dir / "new.partial"));
    ::close(fd);
  }
}

TEST_F(BackupFolderTest, ReadReturnsTheTextUnchanged)
{
  const std::string text = "not JSON at all \xE2\x82\xAC\r\n\t";
  writeFile(at(kName), text);
  // The text comes back byte for byte as a JSON string. It need not be JSON.
  EXPECT_EQ(backupRead(folder(), kName), Json(text));

  // Content that is not valid UTF-8 cannot become a JSON string, so read answers readFailed.
  writeFile(at("tallyhour-backup-latin1.json"), "caf\xE9");
  EXPECT_EQ(errorOf(backupRead(folder(), "tallyhour-backup-latin1.json")), "readFailed");
}

TEST_F(BackupFolderTest, DeleteRemovesTheFile)
{
  writeFile(at(kName), "{}");
  EXPECT_EQ(backupDelete(folder(), kName), Json(nullptr));
  EXPECT_FALSE(fs::exists(at(kName)));
  // A second delete finds nothing.
  EXPECT_EQ(errorOf(backupDelete(folder(), kName)), "notFound");
}

TEST_F(BackupFolderTest, ReadAndDeleteTouchOnlyRegularFiles)
{
  writeFile(at("target.json"), "{}");
  fs::create_symlink(at("target.json"), at("tallyhour-backup-link.json"));
  fs::create_directory(at("tallyhour-backup-dir.json"));
  ASSERT_EQ(::mkfifo(at("tallyhour-backup-fifo.json").c_str(), 0600), 0);
  // A link, a directory, a FIFO and a missing entry all answer notFound to both commands.
  for (const char* name : {"tallyhour-backup-link.json", "tallyhour-backup-dir.json",
                           "tallyhour-backup-fifo.json", "tallyhour-backup-missing.json"}) {
    // A FIFO opened for reading would block here if the commands opened it.
    EXPECT_EQ(errorOf(backupRead(folder(), name)), "notFound") << name;
    EXPECT_EQ(errorOf(backupDelete(folder(), name)), "notFound") << name;
  }
  // Afterwards the link, its target, the directory and the FIFO are all untouched.
  EXPECT_TRUE(fs::is_symlink(at("tallyhour-backup-link.json")));
  EXPECT_EQ(readFile(at("target.json")), "{}");
  EXPECT_TRUE(fs::is_directory(at("tallyhour-backup-dir.json")));
  EXPECT_TRUE(fs::is_fifo(at("tallyhour-backup-fifo.json")));
}

TEST_F(BackupFolderTest, FilesOver64MiBAreNeitherReadNorDeleted)
{
  // One byte past the limit, as a sparse file.
  makeSparse(at(kName), kMaxBackupBytes + 1);
  EXPECT_EQ(errorOf(backupRead(folder(), kName)), "tooLarge");
  EXPECT_EQ(errorOf(backupDelete(folder(), kName)), "tooLarge");
  EXPECT_TRUE(fs::exists(at(kName)));
  // List omits the oversized file rather than failing.
  EXPECT_EQ(backupList(folder()), Json::array());
}

TEST_F(BackupFolderTest, ListDescribesEachBackupNewestFirst)
{
  const struct {
    const char* name;
    const char* content;
    time_t seconds;
    long nanoseconds;
  } files[] = {
      {"tallyhour-backup-array.json", "[{\"encryption\":1}]", 1'500'000'000, 0},
      {"tallyhour-backup-full.json",
       R"({"exportedAt":"2026-01-02T03:04:05Z","workspace":{"id":"ws_1","name":"Main"},"encryption":{"v":1}})",
       1'700'000'000, 999'999'999},
      {"tallyhour-backup-before-1970.json", "{}", -5, 0},
      {"tallyhour-safety-backup-nullkey.enc.json",
       R"({"encryption":null,"exportedAt":42,"workspace":{"id":7}})", 1'600'000'000, 0},
      {"tallyhour-backup-broken.plain.json", "{\"exportedAt\":\"x\"", 1'400'000'000, 0},
  };
  for (const auto& file : files) {
    writeFile(at(file.name), file.content);
    setModified(at(file.name), file.seconds, file.nanoseconds);
  }
  // Things the listing must pass over without a word.
  fs::create_symlink(at("tallyhour-backup-full.json"), at("tallyhour-backup-link.json"));
  fs::create_directory(at("tallyhour-backup-dir.json"));
  ASSERT_EQ(::mkfifo(at("tallyhour-backup-fifo.json").c_str(), 0600), 0);
  makeSparse(at("tallyhour-backup-huge.json"), kMaxBackupBytes + 1);
  writeFile(at("tallyhour-backup-x.json.partial"), "{}");
  writeFile(at("notes.txt"), "{}");
  writeFile(at("tallyhour-backup-\xFF.json"), "{}");

  const auto listed = backupList(folder());
  ASSERT_TRUE(listed) << listed.error().code;

  const std::string full =
      R"({"exportedAt":"2026-01-02T03:04:05Z","workspace":{"id":"ws_1","name":"Main"},"encryption":{"v":1}})";
  // modifiedMs is seconds times 1000 plus whole milliseconds: 1700000000 s and 999999999 ns give
  // 1700000000999. The time before 1970 shows as 0. A non-string exportedAt or workspace id
  // becomes null. A top-level array or broken JSON is marked readable false. The safety prefix
  // sets safety. encrypted is true both for the file with an encryption object and for the
  // .enc.json file whose encryption member is null.
  const Json expected =
      Json::parse(R"([
    {"name":"tallyhour-backup-full.json","size":)" +
                  std::to_string(full.size()) + R"(,"modifiedMs":1700000000999,"safety":false,
     "exportedAt":"2026-01-02T03:04:05Z","encrypted":true,"workspaceId":"ws_1","workspaceName":"Main","readable":true},
    {"name":"tallyhour-safety-backup-nullkey.enc.json","size":56,"modifiedMs":1600000000000,"safety":true,
     "exportedAt":null,"encrypted":true,"workspaceId":null,"workspaceName":null,"readable":true},
    {"name":"tallyhour-backup-array.json","size":18,"modifiedMs":1500000000000,"safety":false,
     "exportedAt":null,"encrypted":false,"workspaceId":null,"workspaceName":null,"readable":false},
    {"name":"tallyhour-backup-broken.plain.json","size":17,"modifiedMs":1400000000000,"safety":false,
     "exportedAt":null,"encrypted":false,"workspaceId":null,"workspaceName":null,"readable":false},
    {"name":"tallyhour-backup-before-1970.json","size":2,"modifiedMs":0,"safety":false,
     "exportedAt":null,"encrypted":false,"workspaceId":null,"workspaceName":null,"readable":true}
  ])");
  // Compared as text, so the order of the keys counts as well.
  EXPECT_EQ(listed->dump(), expected.dump());
}

TEST_F(BackupFolderTest, ListWithoutBackupsIsEmpty)
{
  EXPECT_EQ(backupList(folder()), Json::array());
  writeFile(at("notes.txt"), "{}");
  // An empty stem fails the name rule, so this file is not listed.
  writeFile(at("tallyhour-backup-.json"), "{}");
  EXPECT_EQ(backupList(folder()), Json::array());
}

TEST_F(BackupFolderTest, FolderThatCannotBeListedIsStillUsableByName)
{
  if (::geteuid() == 0)
    GTEST_SKIP() << "permissions do not bind root";
  // 0300 gives write and search but no read. Listing needs read, but opening a known name needs
  // only search.
  fs::permissions(temp.path(), fs::perms(0300));
  EXPECT_EQ(errorOf(backupList(folder())), "readFailed");
  EXPECT_EQ(backupSave(folder(), kName, "{}"), Json(nullptr));
  EXPECT_EQ(backupRead(folder(), kName), Json("{}"));
}

} // namespace
} // namespace tallyhour::shell
