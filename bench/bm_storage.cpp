#include "bench/workspace_generator.hpp"

#include "core/base/clock.hpp"
#include "core/base/ids.hpp"
#include "core/i18n/i18n.hpp"
#include "core/model/normalise.hpp"
#include "core/model/serialise.hpp"
#include "core/storage/data_folder.hpp"
#include "core/storage/state_writer.hpp"
#include "core/storage/storage.hpp"
#include "core/store/store.hpp"

#include "task_queue.hpp"
#include "test_environment.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tallyhour::bench {
namespace {

using testing::TaskQueue;
using testing::TempDir;

std::string workspaceText(std::int64_t entries)
{
  WorkspaceShape shape;
  shape.entries = static_cast<int>(entries);
  return generateWorkspaceJson(shape);
}

// A data folder on the real file system whose default workspace holds a generated workspace, as a
// previous run of the app would have left it.
class PreparedFolder {
public:
  explicit PreparedFolder(std::int64_t entries)
  {
    WorkspaceShape shape;
    shape.entries = static_cast<int>(entries);
    if (!prepareDataFolder(path(), shape))
      throw std::runtime_error("the data folder could not be prepared");
  }

  const std::filesystem::path& path() const { return dir_.path(); }

  StorageContext context(std::size_t settingsQuota = KeyValueStore::defaultQuota)
  {
    return StorageContext{
        path(),       clock, i18n, codec, [this](std::function<void()> task) { loop.post(std::move(task)); },
        settingsQuota};
  }

  SystemClock clock;
  I18n i18n{Language::en};
  PlainCodec codec;
  TaskQueue loop; // the user-interface thread's queue

private:
  TempDir dir_;
};

// A project of the store whose name is not fixed by an invoice yet, or nothing.
const Project* renamableProject(const WorkspaceStore& store)
{
  const auto& projects = store.state().projects;
  const auto found = std::find_if(projects.begin(), projects.end(), [&](const Project& project) {
    return !store.hasInvoicedEntries(project.id);
  });
  return found == projects.end() ? nullptr : &*found;
}

// Start-up: open both stores, read the active workspace's record and normalise it.
void BM_LoadWorkspace(benchmark::State& state)
{
  PreparedFolder folder(state.range(0));
  for (auto _ : state) {
    auto storage = std::make_unique<Storage>(folder.context());
    auto loaded = storage->initialise(StartMode::normal);
    if (!loaded || static_cast<std::int64_t>(loaded->state.entries.size()) != state.range(0)) {
      state.SkipWithError("the prepared workspace did not load completely");
      return;
    }
    benchmark::DoNotOptimize(*loaded);
    // The app keeps what it loaded and its storage open; ending them is not part of a load.
    state.PauseTiming();
    loaded = LoadedWorkspace{};
    storage.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadWorkspace)->Arg(100000)->Unit(benchmark::kMillisecond); // target: 500 ms at most

// What one change costs the user-interface thread: the store operation, handing the state to the
// writer, and the writer's report when it arrives. The writer serialises and writes on its own
// thread meanwhile, coalescing what comes in while it is busy. The second argument runs the same in
// limited mode, where the writer's home is the settings store (given room for the whole state).
void BM_SaveRequestUiThread(benchmark::State& state)
{
  PreparedFolder folder(state.range(0));
  Storage storage(folder.context(std::size_t{1} << 30));
  auto loaded = storage.initialise(StartMode::normal);
  if (loaded && state.range(1) != 0) {
    // The prepared workspace, now kept in the settings store.
    auto limited = storage.initialise(StartMode::limited);
    if (!limited)
      loaded = std::unexpected(limited.error());
  }
  if (!loaded) {
    state.SkipWithError(loaded.error().message.c_str());
    return;
  }
  IdGenerator ids(folder.clock);
  WorkspaceStore store(std::move(loaded->state), {folder.clock, ids, folder.i18n});
  storage.attach(store);
  const Project* project = renamableProject(store);
  if (!project) {
    state.SkipWithError("every generated project is invoiced");
    return;
  }
  const std::string projectId = project->id;
  std::int64_t change = 0;
  for (auto _ : state) {
    auto renamed = store.updateProject(projectId, Json{{"name", "Renamed " + std::to_string(++change)}});
    folder.loop.runAll();
    if (!renamed) {
      state.SkipWithError(renamed.error().message.c_str());
      break;
    }
  }
  const bool written = storage.flush();
  folder.loop.runAll();
  storage.detach();
  if (!written || store.persistFailed())
    state.SkipWithError("a change was not written");
  state.counters["revisions"] = static_cast<double>(storage.status().revision);
}
BENCHMARK(BM_SaveRequestUiThread)
    ->ArgNames({"entries", "limited"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond); // target: 5 ms at most

// What the writer thread works with: the prepared folder's workspace in memory and a connection of
// its own to the database.
struct WriterSetup {
  explicit WriterSetup(std::int64_t entries)
      : folder(entries), loaded(normaliseWorkspaceText(workspaceText(entries), {folder.clock, folder.i18n})),
        database(WorkspaceDatabase::open(folder.path() / workspaceDatabaseFile))
  {
  }
  PreparedFolder folder;
  Result<NormalisedWorkspace> loaded;
  Result<WorkspaceDatabase> database;
};

// One revision as the writer thread pays it after a change: the state rendered as JSON (chunks the
// change did not touch come from the writer's remembered fragments) and written in one
// transaction, synchronously to disk.
void BM_WriteRevision(benchmark::State& state)
{
  WriterSetup setup(state.range(0));
  if (!setup.loaded || !setup.database) {
    state.SkipWithError("the workspace or its database could not be opened");
    return;
  }
  auto& [folder, loaded, database] = setup;
  IdGenerator ids(folder.clock);
  WorkspaceStore store(std::move(loaded->state), {folder.clock, ids, folder.i18n});
  const Project* project = renamableProject(store);
  if (!project) {
    state.SkipWithError("every generated project is invoiced");
    return;
  }
  const std::string projectId = project->id;
  std::optional<Error> failure;
  StateWriter writer(
      std::make_unique<DatabaseStateSink>(std::move(*database), "current", folder.codec, folder.clock), 1,
      [&failure](const StateWriter::Outcome& outcome) {
        if (!outcome.revision)
          failure = outcome.revision.error();
      });
  std::uint64_t sequence = 0;
  // The first write renders everything; the ones measured are the writes after a change.
  writer.submit(++sequence, store.state());
  writer.waitIdle();
  for (auto _ : state) {
    state.PauseTiming();
    const bool renamed =
        store.updateProject(projectId, Json{{"name", "Renamed " + std::to_string(sequence)}}).has_value();
    state.ResumeTiming();
    writer.submit(++sequence, store.state());
    writer.waitIdle();
    if (!renamed || failure) {
      state.SkipWithError(failure ? failure->message.c_str() : "the project could not be renamed");
      break;
    }
  }
}
// The first writes after the setup still grow the files; enough of them make the figure the steady one.
// The CPU column counts every thread of the process, the writer's included: on a busy machine it tells
// the work apart from the wait for a processor or the disk.
BENCHMARK(BM_WriteRevision)
    ->Arg(100000)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond); // target: 150 ms at most

// The same without remembered fragments: the first save after a start, or a change that touched
// every chunk. For comparison; the target above is for the writes after ordinary changes.
void BM_WriteRevisionFromScratch(benchmark::State& state)
{
  WriterSetup setup(state.range(0));
  if (!setup.loaded || !setup.database) {
    state.SkipWithError("the workspace or its database could not be opened");
    return;
  }
  auto& [folder, loaded, database] = setup;
  std::int64_t revision = 1;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto sealed = folder.codec.seal(serialiseWorkspace(loaded->state));
    bytes = sealed ? sealed->size() : 0;
    auto written = sealed ? database->writeState("current", *sealed, revision, folder.clock.now())
                          : Result<std::int64_t>(std::unexpected(sealed.error()));
    if (!written) {
      state.SkipWithError(written.error().message.c_str());
      break;
    }
    revision = *written;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WriteRevisionFromScratch)
    ->Arg(100000)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tallyhour::bench

BENCHMARK_MAIN();
