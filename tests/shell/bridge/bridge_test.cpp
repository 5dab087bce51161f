#include "shell/app/handlers.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

namespace tallyhour::shell {
namespace {

// Collects posted work and runs it when the test says so, like a main loop turning.
class QueueLoop final : public MainLoop {
public:
  void post(std::function<void()> task) override
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  bool runOne()
  {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty())
        return false;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    return true;
  }

private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

class RecordingWindow final : public WindowServices {
public:
  bool isFullscreen() override { return fullscreen; }
  void setFullscreen(bool value) override { fullscreen = value; }
  void close() override { closed = true; }
  std::optional<std::string> chooseFolder(const std::string& title) override
  {
    titles.push_back(title);
    return folder;
  }
  void ready() override { ++readyCalls; }
  void emit(std::string_view event, const Json& payload) override { events.emplace_back(event, payload); }

  bool fullscreen = false;
  bool closed = false;
  int readyCalls = 0;
  std::optional<std::string> folder;
  std::vector<std::string> titles;
  std::vector<std::pair<std::string, Json>> events;
};

class BridgeTest : public ::testing::Test {
protected:
  BridgeTest() { registerCommands(bridge, app); }

  // Invokes a command and returns its reply, turning the loop until it arrives.
  Reply call(std::string_view name, const Json& args)
  {
    std::optional<Reply> reply;
    int replies = 0;
    bridge.invoke(name, args, [&](Reply answer) {
      ++replies;
      reply = std::move(answer);
    });
    for (int turns = 0; !reply && turns < 2000; ++turns) {
      if (!loop.runOne())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(replies, 1) << name;
    return reply.value_or(Reply::failure("no reply"));
  }

  QueueLoop loop;
  WorkerPool pool{2};
  RecordingWindow window;
  AppContext app{WorkspaceState{}, window};
  Bridge bridge{loop, pool};
};

TEST_F(BridgeTest, RejectsCallsItCannotRunAndRunsNothing)
{
  struct Case {
    const char* name;
    Json args;
    const char* message;
  };
  const Case cases[] = {
      {"core.addProject", Json::object(), "Command core.addProject: missing argument \"name\""},
      {"core.addProject", Json{{"name", 5}}, "Command core.addProject: argument \"name\" has the wrong type"},
      {"core.moveProject", Json{{"projectId", "p"}, {"targetIndex", "1"}},
       "Command core.moveProject: argument \"targetIndex\" has the wrong type"},
      {"core.addCustomer", Json{{"name", "A"}, {"email", 1}},
       "Command core.addCustomer: argument \"email\" has the wrong type"},
      {"core.addproject", Json{{"name", "Web"}}, "Unknown command: core.addproject"},
      {"backup_nonexistent", Json::object(), "Unknown command: backup_nonexistent"},
      {"core.addProject", Json::array({"Web"}), "Command core.addProject: the arguments must be an object"},
  };
  for (const auto& c : cases) {
    const Reply reply = call(c.name, c.args);
    EXPECT_FALSE(reply.ok) << c.name;
    EXPECT_EQ(reply.value, (Json{{"code", "bridge"}, {"message", c.message}})) << c.name;
  }
  EXPECT_TRUE(app.store().state().projects.empty());
  EXPECT_TRUE(window.events.empty());
}

TEST_F(BridgeTest, CoreOperationsAnswerWithTheirResultOrTheTranslatedRefusal)
{
  const Reply added = call("core.addProject", Json{{"name", " Web "}});
  ASSERT_TRUE(added.ok);
  EXPECT_EQ(added.value["name"], "Web");
  ASSERT_EQ(window.events.size(), 1u);
  EXPECT_EQ(window.events[0].first, "changed");
  EXPECT_EQ(window.events[0].second, (Json{{"revision", 1}, {"keys", {"selectedProjectId", "projects"}}}));

  const Reply refused = call("core.selectProject", Json{{"projectId", "missing"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value,
            (Json{{"code", "projectNotFound"}, {"message", "Das Projekt wurde nicht gefunden."}}))
      << "German is the default language";

  ASSERT_TRUE(call("core.setLanguage", Json{{"language", "en"}}).ok);
  EXPECT_EQ(call("core.addProject", Json{{"name", ""}}).value["message"], "Please enter a project name.");
  EXPECT_FALSE(call("core.setLanguage", Json{{"language", "xx"}}).ok);

  const Reply view = call("query.mainView", Json::object());
  ASSERT_TRUE(view.ok);
  EXPECT_EQ(view.value["projects"].size(), 1u);
  EXPECT_EQ(view.value["capabilities"]["ownMasterData"], true);
  // Optional arguments may be left out or null.
  EXPECT_TRUE(call("core.addCustomer", Json{{"name", "ACME"}, {"address", nullptr}}).ok);
}

TEST_F(BridgeTest, WorkerCommandsAnswerOnTheLoopAndWindowServicesReachTheWindow)
{
  const Reply logo = call("core.acceptLogo", Json{{"mimeType", "image/gif"}, {"contentBase64", ""}});
  EXPECT_FALSE(logo.ok);
  EXPECT_EQ(logo.value, (Json{{"code", "invalidType"}}));

  window.folder = "/home/user/Backups";
  EXPECT_EQ(
      call("dialog.chooseFolder", Json{{"options", {{"directory", true}, {"title", "Backup folder"}}}}).value,
      "/home/user/Backups");
  EXPECT_EQ(window.titles, (std::vector<std::string>{"Backup folder"}));
  window.folder.reset();
  EXPECT_TRUE(call("dialog.chooseFolder", Json{{"options", Json::object()}}).value.is_null());

  EXPECT_TRUE(call("window.setFullscreen", Json{{"fullscreen", true}}).ok);
  EXPECT_EQ(call("window.isFullscreen", Json::object()).value, true);
  EXPECT_TRUE(call("app.ready", nullptr).ok);
  EXPECT_EQ(window.readyCalls, 1);
  EXPECT_TRUE(call("window.close", Json::object()).ok);
  EXPECT_TRUE(window.closed);
}

} // namespace
} // namespace tallyhour::shell
