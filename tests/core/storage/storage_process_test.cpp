#include "storage_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tallyhour {
namespace {

using testing::StorageFixture;

// The storage_child program on this test's data folder, its standard output on a pipe.
class Child {
public:
  explicit Child(std::vector<std::string> arguments)
  {
    int fds[2];
    if (::pipe(fds) != 0)
      throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    arguments.insert(arguments.begin(), TALLYHOUR_STORAGE_CHILD);
    std::vector<char*> argv;
    for (auto& argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    output_ = fds[0];
    if (spawned != 0)
      throw std::runtime_error("the storage child could not be started");
  }
  ~Child()
  {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    ::close(output_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Reads what arrives within `timeout`; false once the child closed its output.
  bool read(std::chrono::milliseconds timeout)
  {
    pollfd fd{output_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0)
      return true;
    char buffer[4096];
    const ssize_t got = ::read(output_, buffer, sizeof buffer);
    if (got <= 0)
      return false;
    text_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  // The last complete line, as a number (0 before the first).
  std::int64_t lastNumber() const
  {
    const auto end = text_.rfind('\n');
    if (end == std::string::npos)
      return 0;
    const auto start = text_.rfind('\n', end - 1);
    return std::stoll(text_.substr(start == std::string::npos ? 0 : start + 1, end));
  }

  void kill() { ::kill(pid_, SIGKILL); }

  int wait()
  {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string text_;
};

class StorageProcessTest : public StorageFixture {};

TEST_F(StorageProcessTest, AChangeInOneProcessShowsUpInTheOther)
{
  Storage storage(context());
  auto loaded = storage.initialise(StartMode::normal);
  ASSERT_TRUE(loaded);
  auto store = makeStore(std::move(loaded->state));
  std::vector<StateChange> changes;
  store->setChangeListener([&](const StateChange& change) { changes.push_back(change); });
  storage.attach(*store);

  Child child({"change", folder().string(), "From the other process"});
  while (child.read(std::chrono::seconds(10))) {
  }
  const int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  storage.checkForExternalChanges();
  storage.waitForAdoption();
  loop.runAll();
  ASSERT_EQ(store->state().projects.size(), 1u);
  EXPECT_EQ(store->state().projects.front().name, "From the other process");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_TRUE(changes.front().has(StateKey::projects));
  EXPECT_EQ(storage.status().revision, 2);
  storage.detach();
}

// Kills a process that writes as fast as it can at random moments. Whatever it reported written
// must survive, and the database must stay sound.
TEST_F(StorageProcessTest, WrittenRevisionsSurviveAKillAtAnyMoment)
{
  std::mt19937 random(20260101);
  std::uniform_int_distribution<int> delayMs(0, 25);
  std::int64_t lastReported = 0;
  for (int round = 0; round < 200; ++round) {
    Child child({"churn", folder().string()});
    // Running once it reports its first write; then killed somewhere inside the next writes.
    while (child.lastNumber() == 0)
      ASSERT_TRUE(child.read(std::chrono::seconds(20))) << "round " << round;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs(random));
    while (std::chrono::steady_clock::now() < deadline)
      child.read(std::chrono::milliseconds(1));
    child.kill();
    while (child.read(std::chrono::milliseconds(100))) {
    }
    const int status = child.wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "round " << round << " was not a kill";
    ASSERT_GE(child.lastNumber(), lastReported) << "revisions never go back";
    lastReported = child.lastNumber();

    {
      auto raw = sqlite::Connection::open(folder() / "tallyhour.sqlite3", 1000);
      ASSERT_TRUE(raw);
      auto check = raw->prepare("PRAGMA integrity_check");
      ASSERT_TRUE(check && check->step().value());
      ASSERT_EQ(check->text(0), "ok") << "round " << round;
    }
    Storage storage(context());
    const auto loaded = storage.initialise(StartMode::normal);
    ASSERT_TRUE(loaded) << "round " << round << ": " << loaded.error().message;
    ASSERT_GE(storage.status().revision, lastReported) << "round " << round;
    ASSERT_EQ(loaded->state.plugins.data->at("tallyhour.notes").at("notes").size(), 1000u);
  }
}

} // namespace
} // namespace tallyhour
