#include "core/model/serialise.hpp"
#include "core/storage/state_writer.hpp"

#include "storage_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace tallyhour {
namespace {

using testing::StorageFixture;

WorkspaceState stateNamed(const std::string& company)
{
  WorkspaceState state;
  state.company.name = company;
  return state;
}

class StateWriterTest : public StorageFixture {
protected:
  void SetUp() override { database(); } // the tables exist before the writer opens them

  std::unique_ptr<StateSink> databaseSink()
  {
    return std::make_unique<DatabaseStateSink>(database(), "current", codec, clock);
  }

  StateWriter::Report record()
  {
    return [this](const StateWriter::Outcome& outcome) {
      std::lock_guard lock(mutex);
      outcomes.push_back(outcome);
    };
  }

  std::mutex mutex;
  std::vector<StateWriter::Outcome> outcomes;
};

TEST_F(StateWriterTest, SavesDuringOneWriteCoalesceIntoOneWriteOfTheLastState)
{
  // The same queue in front of both homes of a state: the workspace database and, in degraded
  // mode, the settings store.
  struct Sink {
    const char* name;
    const char* file;
    std::function<std::unique_ptr<StateSink>()> make;
    std::function<std::optional<std::string>()> stored;
    std::int64_t firstRevision, lastRevision;
  };
  const Sink sinks[] = {
      {"database", "tallyhour.sqlite3", [this] { return databaseSink(); },
       [this] { return database().readState("current").value()->data; }, 1, 2},
      {"settings store", "settings.sqlite3",
       [this] {
         return std::make_unique<SettingsStateSink>(
             SettingsStore::open(folder() / "settings.sqlite3").value(), "tallyhour-v1");
       },
       [this] { return setting("tallyhour-v1"); }, 0, 0},
  };
  for (const auto& sink : sinks) {
    SCOPED_TRACE(sink.name);
    outcomes.clear();
    StateWriter writer(sink.make(), 0, record());
    // Another connection holds the write lock, so the first write waits inside its transaction.
    auto blocker = sqlite::Connection::open(folder() / sink.file, 100);
    ASSERT_TRUE(blocker && blocker->exec("BEGIN IMMEDIATE").has_value());
    writer.submit(1, stateNamed("first"));
    while (writer.queue().pending || !writer.queue().writing)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int sequence = 2; sequence <= 6; ++sequence)
      writer.submit(sequence, stateNamed("save " + std::to_string(sequence)));
    ASSERT_TRUE(blocker->exec("ROLLBACK").has_value());
    writer.waitIdle();

    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].sequence, 1u);
    EXPECT_EQ(outcomes[0].revision, sink.firstRevision);
    EXPECT_EQ(outcomes[1].sequence, 6u);
    EXPECT_EQ(outcomes[1].revision, sink.lastRevision);
    const std::string last = serialiseWorkspace(stateNamed("save 6"));
    EXPECT_EQ(sink.stored(), last);
    if (sink.lastRevision == 0) {
      EXPECT_EQ(outcomes[1].textHash, stateTextHash(last)) << "how the owner knows its own write";
    }
  }
}

int ownNiceness()
{
  return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

TEST_F(StateWriterTest, WritesRunBelowTheOwnersPriority)
{
  const int owner = ownNiceness();
  std::optional<int> writer;
  {
    StateWriter writing(databaseSink(), 0, [&](const StateWriter::Outcome&) { writer = ownNiceness(); });
    writing.submit(1, stateNamed("one"));
    writing.waitIdle();
  }
  ASSERT_TRUE(writer.has_value());
  EXPECT_EQ(*writer, std::max(owner, writerNiceness));
  EXPECT_EQ(ownNiceness(), owner) << "the owner's thread keeps its priority";
}

TEST_F(StateWriterTest, WritesWhatIsPendingBeforeItStops)
{
  {
    StateWriter writer(databaseSink(), 4, record());
    writer.submit(1, stateNamed("one"));
    writer.submit(2, stateNamed("last"));
  }
  const auto stored = database().readState("current").value();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->data, serialiseWorkspace(stateNamed("last")));
  EXPECT_GE(stored->revision, 5) << "above the known revision";
}

class SavePipelineTest : public StorageFixture {
protected:
  struct Instance {
    // The store outlives the storage attached to it.
    std::unique_ptr<WorkspaceStore> store;
    std::unique_ptr<Storage> storage;
    std::vector<StateChange> changes;
    int flagReports = 0;
  };

  // A running instance on the data folder: storage started, store attached.
  std::unique_ptr<Instance> run(StartMode mode = StartMode::normal,
                                std::size_t quota = KeyValueStore::defaultQuota)
  {
    auto instance = std::make_unique<Instance>();
    instance->storage = std::make_unique<Storage>(context(quota));
    auto loaded = instance->storage->initialise(mode);
    if (!loaded)
      throw std::runtime_error(loaded.error().message);
    instance->store = makeStore(std::move(loaded->state));
    instance->store->setChangeListener(
        [raw = instance.get()](const StateChange& change) { raw->changes.push_back(change); });
    instance->store->setFlagListener([raw = instance.get()] { ++raw->flagReports; });
    instance->storage->attach(*instance->store);
    return instance;
  }

  std::int64_t storedRevision() { return database().stateRevision("current").value().value_or(0); }
};

TEST_F(SavePipelineTest, EveryChangeIsWrittenWithAHigherRevision)
{
  auto app = run();
  ASSERT_TRUE(app->store->addProject("Web").has_value());
  ASSERT_TRUE(app->storage->flush());
  loop.runAll();
  EXPECT_EQ(storedRevision(), 2);
  EXPECT_EQ(app->storage->status().revision, 2);
  EXPECT_FALSE(app->store->persistFailed());

  // What the user saw applied is on disk after the instance goes, without an explicit flush.
  ASSERT_TRUE(app->store->addProject("Print").has_value());
  app.reset();
  auto next = run();
  EXPECT_EQ(next->store->state().projects.size(), 2u);
  EXPECT_EQ(next->storage->status().revision, 3);
}

TEST_F(SavePipelineTest, AnAdoptionComparedBeforeALocalChangeIsNotAppliedOverIt)
{
  auto first = run();
  auto second = run();
  ASSERT_TRUE(first->store->addProject("From first").has_value());
  ASSERT_TRUE(first->storage->flush());
  loop.runAll();

  second->storage->checkForExternalChanges();
  second->storage->waitForAdoption();
  EXPECT_TRUE(second->store->state().projects.empty()) << "read and compared off the owner's thread";
  // The user changes something before the report is taken in: the comparison is stale.
  ASSERT_TRUE(second->store->addProject("From second").has_value());
  loop.runAll();
  ASSERT_EQ(second->store->state().projects.size(), 1u);
  EXPECT_EQ(second->store->state().projects.front().name, "From second") << "the local change stays";

  // The local change is written above the other write; nothing older comes back afterwards.
  ASSERT_TRUE(second->storage->flush());
  loop.runAll();
  second->storage->checkForExternalChanges();
  second->storage->waitForAdoption();
  loop.runAll();
  EXPECT_EQ(second->store->state().projects.front().name, "From second");
  EXPECT_EQ(storedRevision(), 3);
}

TEST_F(SavePipelineTest, AnotherInstanceAdoptsNewerStatesButNeverGoesBackwards)
{
  auto first = run();
  auto second = run();
  ASSERT_TRUE(first->store->addProject("Shared").has_value());
  ASSERT_TRUE(first->storage->flush());
  loop.runAll();
  first->storage->checkForExternalChanges();
  EXPECT_TRUE(first->changes.size() == 1u) << "its own write is no news";

  second->storage->checkForExternalChanges();
  second->storage->waitForAdoption();
  loop.runAll();
  ASSERT_EQ(second->store->state().projects.size(), 1u);
  EXPECT_EQ(second->store->state().projects.front().name, "Shared");
  ASSERT_EQ(second->changes.size(), 1u);
  EXPECT_TRUE(second->changes.back().external());
  EXPECT_EQ(second->storage->status().revision, 2);
  second->storage->flush();
  EXPECT_EQ(storedRevision(), 2) << "an adopted state is not written again";

  // Records at or below the known revision are ignored, whatever they hold.
  for (const std::int64_t revision : {1, 2}) {
    auto raw = sqlite::Connection::open(folder() / "tallyhour.sqlite3", 100);
    ASSERT_TRUE(raw->run("UPDATE state SET revision = ?1, data = ?2", revision,
                         serialiseWorkspace(stateNamed("stale")))
                    .has_value());
    second->storage->checkForExternalChanges();
    second->storage->waitForAdoption();
    loop.runAll();
    EXPECT_EQ(second->store->state().company.name, "") << revision;
    EXPECT_EQ(second->changes.size(), 1u);
  }
  // The next write still goes above everything known.
  ASSERT_TRUE(second->store->addProject("Next").has_value());
  second->storage->flush();
  EXPECT_EQ(storedRevision(), 3);
}

TEST_F(SavePipelineTest, InDegradedModeTheStateIsWrittenOffTheCallersThread)
{
  auto app = run(StartMode::limited);
  // Another connection holds the settings store's write lock: a save written on this thread would
  // wait here for the busy timeout and then fail.
  auto blocker = sqlite::Connection::open(folder() / "settings.sqlite3", 100);
  ASSERT_TRUE(blocker && blocker->exec("BEGIN IMMEDIATE").has_value());
  ASSERT_TRUE(app->store->addProject("Web").has_value());
  loop.runAll();
  EXPECT_FALSE(app->store->persistFailed());
  EXPECT_EQ(setting("tallyhour-v1"), std::nullopt) << "still waiting on the writer thread";

  ASSERT_TRUE(blocker->exec("ROLLBACK").has_value());
  ASSERT_TRUE(app->storage->flush());
  EXPECT_FALSE(app->store->persistFailed());
  // The owner's own connection to the settings store reads what the writer's connection wrote.
  const std::string expected = serialiseWorkspace(app->store->state());
  EXPECT_EQ(app->storage->settings().value()->get("tallyhour-v1").value(), expected);
}

TEST_F(SavePipelineTest, InDegradedModeAFullStoreRefusesTheSaveAndRaisesTheFlag)
{
  auto app = run(StartMode::limited, 3000);
  EXPECT_TRUE(app->store->storageDegraded());
  ASSERT_TRUE(app->store->addProject("Small").has_value());
  ASSERT_TRUE(app->storage->flush());
  EXPECT_FALSE(app->store->persistFailed());
  EXPECT_TRUE(setting("tallyhour-v1")->find("Small") != std::string::npos);

  const int reportsBefore = app->flagReports;
  ASSERT_TRUE(app->store->addProject(std::string(3000, 'x')).has_value());
  EXPECT_FALSE(app->storage->flush());
  EXPECT_TRUE(app->store->persistFailed());
  EXPECT_EQ(app->flagReports, reportsBefore + 1) << "the banner learns of it";
  loop.runAll();
  EXPECT_TRUE(app->store->persistFailed()) << "the writer's late report changes nothing";
  EXPECT_EQ(app->store->state().projects.size(), 2u) << "nothing is lost from memory";
  EXPECT_TRUE(setting("tallyhour-v1")->find("xxx") == std::string::npos);

  // The save after the refused one lands and clears the flag; the last one lands before the
  // instance goes, even unflushed.
  ASSERT_TRUE(app->store->deleteProject(app->store->state().projects.back().id).has_value());
  ASSERT_TRUE(app->storage->flush());
  EXPECT_FALSE(app->store->persistFailed());
  ASSERT_TRUE(app->store->addProject("After").has_value());
  const std::string expected = serialiseWorkspace(app->store->state());
  app.reset();
  EXPECT_EQ(setting("tallyhour-v1"), expected);
  auto next = run(StartMode::limited, 3000);
  ASSERT_EQ(next->store->state().projects.size(), 2u);
  EXPECT_EQ(next->store->state().projects.back().name, "After");
}

TEST_F(SavePipelineTest, InDegradedModeAnotherInstancesStateIsTakenFromTheSettingsStore)
{
  auto first = run(StartMode::limited);
  auto second = run(StartMode::limited);
  const auto look = [&](Instance& instance) {
    instance.storage->checkForExternalChanges();
    instance.storage->waitForAdoption();
    loop.runAll();
  };
  ASSERT_TRUE(first->store->addProject("From first").has_value());
  ASSERT_TRUE(first->storage->flush());
  loop.runAll();
  look(*first);
  EXPECT_EQ(first->changes.size(), 1u) << "its own write, from the writer's connection, is no news";

  second->storage->checkForExternalChanges();
  second->storage->waitForAdoption();
  EXPECT_TRUE(second->store->state().projects.empty()) << "read and compared off the owner's thread";
  loop.runAll();
  ASSERT_EQ(second->store->state().projects.size(), 1u);
  EXPECT_EQ(second->store->state().projects.front().name, "From first");
  EXPECT_TRUE(second->changes.back().external());

  // A change seen while an own save is outstanding waits for that save's report: applied before,
  // it would replace the newer local state.
  auto blocker = sqlite::Connection::open(folder() / "settings.sqlite3", 100);
  ASSERT_TRUE(blocker && blocker->exec("BEGIN IMMEDIATE").has_value());
  ASSERT_TRUE(blocker
                  ->run("INSERT INTO settings (key, value) VALUES ('tallyhour-v1', ?1) "
                        "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                        serialiseWorkspace(stateNamed("elsewhere")))
                  .has_value());
  ASSERT_TRUE(second->store->addProject("From second").has_value());
  ASSERT_TRUE(blocker->exec("COMMIT").has_value());
  look(*second);
  EXPECT_EQ(second->store->state().projects.size(), 2u) << "the local change stays";
  ASSERT_TRUE(second->storage->flush());
  loop.runAll();
  second->storage->waitForAdoption();
  loop.runAll();
  EXPECT_EQ(second->store->state().projects.size(), 2u) << "what is stored now is its own write";
  EXPECT_EQ(setting("tallyhour-v1"), serialiseWorkspace(second->store->state()));

  putSetting("tallyhour-v1", "{");
  look(*second);
  EXPECT_EQ(second->store->state().projects.size(), 2u) << "unreadable text changes nothing";
}

} // namespace
} // namespace tallyhour
