/*
 * Drives the security commands through a test Instance on a temporary data folder. Actions go
 * through prepare and then apply. Each check looks at what users can see: status flags, refusal
 * codes, the stored state record, the raw bytes of the data folder's files and the process's
 * dumpable flag. Launching a new Instance on the same folder stands in for a restart.
 */
#include "core/crypto/envelope.hpp"
#include "core/storage/workspace_database.hpp"
#include "shell/app/handlers.hpp"
#include "tests/shell/app_test_support.hpp"
#include "tests/shell/shell_test_support.hpp"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tallyhour::shell {
namespace {

using testing::Instance;
using testing::refusalCode;

// An action as the page runs it: derive on the worker, then apply.
Reply act(Instance& window, std::string_view action, std::string_view current, std::string_view password = "")
{
  // A refused prepare is returned as it is, so callers see its refusal code; apply is only called
  // after a prepare succeeded.
  const Reply prepared =
      window.call("security.prepare", {{"action", action}, {"current", current}, {"password", password}});
  return prepared.ok ? window.call("security.apply") : prepared;
}

Json status(Instance& window)
{
  return window.call("security.status").value;
}

// The names of the files in `folder` whose bytes hold `text` anywhere.
std::vector<std::string> filesHolding(const std::filesystem::path& folder, std::string_view text)
{
  std::vector<std::string> found;
  // Not recursive: only the folder's top-level files are searched, each read whole in binary so
  // database and log files count too.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.find(text) != std::string::npos)
      found.push_back(entry.path().filename().string());
  }
  return found;
}

int dumpable()
{
  // Returns the process's dumpable setting: 1 is the default, and 0 means no core dump is written.
  return prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
}

class SecurityCommandsTest : public ::testing::Test {
protected:
  std::unique_ptr<Instance> launch() { return std::make_unique<Instance>(data.path()); }

  std::string storedActiveState()
  {
    // Reads the raw "current" record. Each value() throws if the database does not open, the read
    // fails or there is no record.
    auto db = WorkspaceDatabase::open(data / "tallyhour.sqlite3");
    return db.value().readState("current").value().value().data;
  }

  testing::TempDir data;
};

TEST_F(SecurityCommandsTest, TheLockHoldsStorageBackUntilTheRightPasswordAndEncryptionSurvivesARestart)
{
  auto first = launch();
  EXPECT_EQ(status(*first)["locked"], false);
  ASSERT_TRUE(first->call("storage.initialise", {{"limited", false}}).ok);
  ASSERT_TRUE(first->call("core.addProject", {{"name", "Secret Project"}}).ok);
  // The first password is set with an empty current password; encryptOn then needs it as current.
  EXPECT_EQ(act(*first, "setPassword", "", "long enough").value,
            first->app.i18n().t("security.passwordSetNotice"));
  EXPECT_EQ(act(*first, "encryptOn", "long enough").value, first->app.i18n().t("security.encrypted"));
  EXPECT_EQ(status(*first)["encryptionActive"], true);

  // "Lock now": the workspace closes until the password is given again.
  ASSERT_TRUE(first->call("security.lock").ok);
  EXPECT_EQ(status(*first)["locked"], true);
  // While locked, queries find no storage, and initialising is refused with app-locked until an
  // unlock.
  EXPECT_EQ(refusalCode(first->call("query.mainView")), "storage-not-initialized");
  EXPECT_EQ(refusalCode(first->call("storage.initialise", {{"limited", false}})), "app-locked");
  // Closes the window before the database is opened directly.
  first.reset();

  const std::string stored = storedActiveState();
  EXPECT_TRUE(isEnvelope(parseJson(stored).value()));
  // The record is an envelope, and the project name appears nowhere in it as plain text.
  EXPECT_EQ(stored.find("Secret Project"), std::string::npos);

  auto second = launch();
  EXPECT_EQ(status(*second)["locked"], true);
  // Differs from the real password only in the case of its last letter, and is still refused.
  const Reply wrong = act(*second, "unlock", "", "long enougH");
  EXPECT_EQ(refusalCode(wrong), "wrong-password");
  EXPECT_EQ(refusalCode(second->call("storage.initialise", {{"limited", false}})), "app-locked");
  ASSERT_TRUE(act(*second, "unlock", "", "long enough").ok);
  ASSERT_TRUE(second->call("storage.initialise", {{"limited", false}}).ok);
  const Json view = second->call("query.mainView").value;
  ASSERT_EQ(view["projects"].size(), 1u);
  EXPECT_EQ(view["projects"][0]["project"]["name"], "Secret Project");
}

TEST_F(SecurityCommandsTest, ApplyNeedsAPreparedActionAndResetClearsEverythingIncludingThePassword)
{
  auto window = launch();
  EXPECT_EQ(refusalCode(window->call("security.apply")), "security-not-prepared");
  EXPECT_EQ(
      refusalCode(window->call("security.prepare", {{"action", "open"}, {"current", ""}, {"password", ""}})),
      "invalid-security-action");
  ASSERT_TRUE(window->call("storage.initialise", {{"limited", false}}).ok);
  ASSERT_TRUE(act(*window, "setPassword", "", "abcd").ok);
  // "abcd" is accepted as a password, but encryption refuses it as too short.
  EXPECT_EQ(refusalCode(act(*window, "encryptOn", "abcd")), "data-encryption-password-too-short");
  EXPECT_EQ(refusalCode(act(*window, "removePassword", "abce")), "current-password-wrong");

  ASSERT_TRUE(window->call("core.addProject", {{"name", "Gone soon"}}).ok);
  // resetApp takes the password with it, so the window starts unlocked with no projects.
  ASSERT_TRUE(window->call("security.resetApp").ok);
  const Json after = status(*window);
  EXPECT_EQ(after["passwordSet"], false);
  EXPECT_EQ(after["locked"], false);
  ASSERT_TRUE(window->call("storage.initialise", {{"limited", false}}).ok);
  EXPECT_TRUE(window->call("query.mainView").value["projects"].empty());
}

TEST_F(SecurityCommandsTest, EncryptDataIsCheckedBeforeTheUserIsAskedToConfirm)
{
  auto window = launch();
  ASSERT_TRUE(window->call("storage.initialise", {{"limited", false}}).ok);
  ASSERT_TRUE(act(*window, "setPassword", "", "long enough").ok);
  const auto prepare = [&](std::string_view current) {
    return window->call("security.prepare",
                        {{"action", "encryptOn"}, {"current", current}, {"password", ""}});
  };
  EXPECT_EQ(refusalCode(prepare("wrong one")), "current-password-wrong");

  // Limited mode marks the window degraded, and encryption then needs the database.
  ASSERT_TRUE(window->call("storage.initialise", {{"limited", true}}).ok);
  EXPECT_EQ(status(*window)["degraded"], true);
  const Reply degraded = prepare("long enough");
  EXPECT_EQ(refusalCode(degraded), "data-encryption-needs-indexeddb");
  EXPECT_EQ(degraded.value.value("message", ""), window->app.i18n().t("security.encryptNeedsDatabase"));
  // An apply after a refused prepare reports that same refusal, not security-not-prepared.
  EXPECT_EQ(refusalCode(window->call("security.apply")), "data-encryption-needs-indexeddb");
  EXPECT_EQ(status(*window)["encryptionSetUp"], false);
}

TEST_F(SecurityCommandsTest, ClosingWhileAKeyIsBeingDerivedLetsItFinishOnALiveContext)
{
  {
    auto first = launch();
    ASSERT_TRUE(first->call("storage.initialise", {{"limited", false}}).ok);
    ASSERT_TRUE(act(*first, "setPassword", "", "long enough").ok);
  }
  auto window = launch();
  int replies = 0;
  // The first derivation starts on the only worker, the second waits behind it.
  for (int i = 0; i < 2; ++i) {
    // Both derivations are started through the bridge, with replies counted.
    window->bridge.invoke("security.prepare",
                          {{"action", "unlock"}, {"current", ""}, {"password", "long enough"}},
                          [&](Reply) { ++replies; });
  }
  // Gives the first derivation time to start on the worker before the window closes.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Under the address sanitizer a job outliving the context it writes its outcome to is reported.
  window.reset();
  // No reply callback runs once the window is gone, even for the derivation already under way.
  EXPECT_EQ(replies, 0);
}

TEST_F(SecurityCommandsTest, AfterEncryptDataNoFileOfTheDataFolderHoldsAPlainCopy)
{
  {
    auto first = launch();
    ASSERT_TRUE(first->call("storage.initialise", {{"limited", false}}).ok);
    ASSERT_TRUE(first->call("core.addProject", {{"name", "Kestrel Alpha"}}).ok);
  }
  {
    // The record is damaged; the user sets it aside and goes on in limited mode for a while.
    auto db = WorkspaceDatabase::open(data / "tallyhour.sqlite3");
    // The JSON is cut off before its closing brackets, so the next launch finds the record
    // corrupt.
    ASSERT_TRUE(db->writeState("current", R"({"projects":[{"name":"Kestrel Alpha"})", 5, 1));
  }
  {
    auto second = launch();
    EXPECT_EQ(refusalCode(second->call("storage.initialise", {{"limited", false}})), "storage-corrupt");
    ASSERT_TRUE(second->call("storage.discardCorrupt", {{"rawSaved", false}}).ok);
    ASSERT_TRUE(second->call("storage.initialise", {{"limited", true}}).ok);
    ASSERT_TRUE(second->call("core.addProject", {{"name", "Kestrel Bravo"}}).ok);
  }
  const auto filesHoldingTheName = [&] { return filesHolding(data.path(), "Kestrel"); };
  auto third = launch();
  ASSERT_TRUE(third->call("storage.initialise", {{"limited", false}}).ok);
  ASSERT_TRUE(third->call("core.addProject", {{"name", "Kestrel Charlie"}}).ok);
  // settle() comes before the check, which needs the name to be found on disk before encryption.
  third->settle();
  ASSERT_FALSE(filesHoldingTheName().empty());
  ASSERT_TRUE(act(*third, "setPassword", "", "long enough").ok);
  ASSERT_TRUE(act(*third, "encryptOn", "long enough").ok);
  EXPECT_EQ(filesHoldingTheName(), std::vector<std::string>());
  third.reset();
  EXPECT_EQ(filesHoldingTheName(), std::vector<std::string>());
}

TEST_F(SecurityCommandsTest, ResetAppAndDeleteAllDataLeaveNoTraceOfTheDataInAnyFile)
{
  for (const char* command : {"security.resetApp", "core.deleteAllData"}) {
    SCOPED_TRACE(command);
    // Each command gets its own subfolder, so one run's files cannot hide the other's.
    const std::filesystem::path folder = data / command;
    Instance window(folder);
    ASSERT_TRUE(window.call("storage.initialise", {{"limited", false}}).ok);
    ASSERT_TRUE(window.call("core.addProject", {{"name", "Osprey Delta"}}).ok);
    window.settle();
    ASSERT_FALSE(filesHolding(folder, "Osprey Delta").empty());
    // Another window has the data open, so closing this one's connection does not fold the log into
    // the database file and delete it.
    auto other = WorkspaceDatabase::open(folder / "tallyhour.sqlite3");
    ASSERT_TRUE(other) << other.error().message;
    ASSERT_TRUE(window.call(command).ok);
    // Even with the other connection still open, no file of the folder holds the name.
    EXPECT_EQ(filesHolding(folder, "Osprey Delta"), std::vector<std::string>());
  }
}

TEST_F(SecurityCommandsTest, TheProcessCannotBeDumpedWhileTheDataKeyIsLoaded)
{
  // A precondition: the test process starts dumpable.
  ASSERT_EQ(dumpable(), 1);
  {
    auto window = launch();
    ASSERT_TRUE(window->call("storage.initialise", {{"limited", false}}).ok);
    ASSERT_TRUE(act(*window, "setPassword", "", "long enough").ok);
    EXPECT_EQ(dumpable(), 1) << "a password alone loads no key";
    ASSERT_TRUE(act(*window, "encryptOn", "long enough").ok);
    // The key is loaded by encryptOn and by unlock, and dropped by encryptOff and by lock; the
    // flag follows each step.
    EXPECT_EQ(dumpable(), 0);
    ASSERT_TRUE(act(*window, "encryptOff", "long enough").ok);
    EXPECT_EQ(dumpable(), 1);
    ASSERT_TRUE(act(*window, "encryptOn", "long enough").ok);
    EXPECT_EQ(dumpable(), 0);
    ASSERT_TRUE(window->call("security.lock").ok);
    EXPECT_EQ(dumpable(), 1);
    ASSERT_TRUE(act(*window, "unlock", "", "long enough").ok);
    EXPECT_EQ(dumpable(), 0);
  }
  EXPECT_EQ(dumpable(), 1) << "a window closed with the key loaded lets go too";
}

} // namespace
} // namespace tallyhour::shell
