#include "core/crypto/envelope.hpp"
#include "core/storage/workspace_database.hpp"
#include "shell/app/handlers.hpp"
#include "tests/shell/app_test_support.hpp"
#include "tests/shell/shell_test_support.hpp"

#include <gtest/gtest.h>

namespace tallyhour::shell {
namespace {

using testing::Instance;

// An action as the page runs it: derive on the worker, then apply.
Reply act(Instance& window, std::string_view action, std::string_view current, std::string_view password = "")
{
  const Reply prepared =
      window.call("security.prepare", {{"action", action}, {"current", current}, {"password", password}});
  return prepared.ok ? window.call("security.apply") : prepared;
}

Json status(Instance& window)
{
  return window.call("security.status").value;
}

std::string refusalCode(const Reply& reply)
{
  return reply.ok ? "(accepted)" : reply.value.value("code", "");
}

class SecurityCommandsTest : public ::testing::Test {
protected:
  std::unique_ptr<Instance> launch() { return std::make_unique<Instance>(data.path()); }

  std::string storedActiveState()
  {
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
  EXPECT_EQ(act(*first, "setPassword", "", "long enough").value,
            first->app.i18n().t("security.passwordSetNotice"));
  EXPECT_EQ(act(*first, "encryptOn", "long enough").value, first->app.i18n().t("security.encrypted"));
  EXPECT_EQ(status(*first)["encryptionActive"], true);

  // "Lock now": the workspace closes until the password is given again.
  ASSERT_TRUE(first->call("security.lock").ok);
  EXPECT_EQ(status(*first)["locked"], true);
  EXPECT_EQ(refusalCode(first->call("query.mainView")), "storage-not-initialized");
  EXPECT_EQ(refusalCode(first->call("storage.initialise", {{"limited", false}})), "app-locked");
  first.reset();

  const std::string stored = storedActiveState();
  EXPECT_TRUE(isEnvelope(parseJson(stored).value()));
  EXPECT_EQ(stored.find("Secret Project"), std::string::npos);

  auto second = launch();
  EXPECT_EQ(status(*second)["locked"], true);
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
  EXPECT_EQ(refusalCode(act(*window, "encryptOn", "abcd")), "data-encryption-password-too-short");
  EXPECT_EQ(refusalCode(act(*window, "removePassword", "abce")), "current-password-wrong");

  ASSERT_TRUE(window->call("core.addProject", {{"name", "Gone soon"}}).ok);
  ASSERT_TRUE(window->call("security.resetApp").ok);
  const Json after = status(*window);
  EXPECT_EQ(after["passwordSet"], false);
  EXPECT_EQ(after["locked"], false);
  ASSERT_TRUE(window->call("storage.initialise", {{"limited", false}}).ok);
  EXPECT_TRUE(window->call("query.mainView").value["projects"].empty());
}

} // namespace
} // namespace tallyhour::shell
