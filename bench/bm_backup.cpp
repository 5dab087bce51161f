#include "bench/loaded_store.hpp"

#include "core/backup/backup_document.hpp"
#include "core/backup/backup_validation.hpp"
#include "core/backup/restore.hpp"
#include "core/crypto/data_key.hpp"
#include "core/model/normalise.hpp"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

namespace tallyhour::bench {
namespace {

BackupOptions options(Credentials credentials)
{
  return BackupOptions{credentials, {}, std::nullopt, {"de", "light"}, 1'767'225'600'000};
}

// The worker's part of "Back up now" and of a download: the document's text from a snapshot.
void BM_BackupDocument(benchmark::State& state)
{
  const LoadedStore loaded(state.range(0));
  const WorkspaceState snapshot = loaded.store->state();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = plainBackupText(createBackup(snapshot, options(Credentials::excluded)));
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["documentMiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_BackupDocument)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same, sealed under a loaded data key (the key itself is derived once, at unlock).
void BM_EncryptedBackupDocument(benchmark::State& state)
{
  const LoadedStore loaded(state.range(0));
  const WorkspaceState snapshot = loaded.store->state();
  const auto key = createDataKey("benchmark password", loaded.i18n);
  if (!key) {
    state.SkipWithError("no data key");
    return;
  }
  for (auto _ : state) {
    auto text = encryptedBackupText(createBackup(snapshot, options(Credentials::included)), &*key);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_EncryptedBackupDocument)->Arg(100000)->Unit(benchmark::kMillisecond);

// The worker's part of a restore: parsing, validating and normalising the chosen document.
void BM_RestoreDocument(benchmark::State& state)
{
  const LoadedStore loaded(state.range(0));
  const std::string text =
      plainBackupText(createBackup(loaded.store->state(), options(Credentials::excluded)));
  const NormaliseContext context{loaded.clock, loaded.i18n};
  std::optional<NormalisedWorkspace> restored;
  for (auto _ : state) {
    auto backup = OpenedBackup::parse(text, loaded.i18n);
    if (!backup || backupProblem(backup->root())) {
      state.SkipWithError("the backup did not validate");
      return;
    }
    restored.emplace(normaliseWorkspace(backup->root(), context));
    benchmark::DoNotOptimize(*restored);
    state.PauseTiming();
    if (static_cast<std::int64_t>(restored->state.entries.size()) != state.range(0)) {
      state.SkipWithError("the backup did not restore every entry");
      return;
    }
    restored.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_RestoreDocument)->Arg(100000)->Unit(benchmark::kMillisecond);

// A folder that takes every backup; the benchmarks measure the program's part, not the disk.
class DiscardingTarget final : public BackupTarget {
public:
  bool hasFolder() const override { return true; }
  Result<void> saveToFolder(std::string_view, std::string_view) override { return {}; }
  Result<void> download(std::string_view, std::string_view) override { return {}; }
};

// The UI thread's part of a backup: taking its input from the store, then the bookkeeping after
// the worker wrote it.
void BM_BackupUiShare(benchmark::State& state)
{
  const LoadedStore loaded(state.range(0));
  for (auto _ : state) {
    UserBackupInput input{loaded.store->state(), {}, std::nullopt, {"de", "light"}, loaded.clock.now()};
    benchmark::DoNotOptimize(input);
    loaded.store->saveSettings(Json{{"lastBackupAt", loaded.clock.now()}});
  }
}
BENCHMARK(BM_BackupUiShare)->Arg(100000)->Unit(benchmark::kMillisecond);

// The UI thread's part of a restore: taking over the state the worker normalised and indexed
// (without the wait for the save, which the writer thread does, and without freeing the replaced
// workspace, which a worker does).
void BM_RestoreApply(benchmark::State& state)
{
  const LoadedStore loaded(state.range(0));
  const std::string text =
      plainBackupText(createBackup(loaded.store->state(), options(Credentials::excluded)));
  const auto backup = OpenedBackup::parse(text, loaded.i18n);
  if (!backup) {
    state.SkipWithError("the backup did not parse");
    return;
  }
  DiscardingTarget target;
  const WorkspaceEntry workspace{.id = "ws_bench", .name = "Bench"};
  const RestoreServices services{*loaded.store, workspace, {}, {}, target, nullptr, {"de", "light"}, {}};
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<PreparedRestore> prepared;
    {
      // The restore's snapshot goes before the replacement, as the job ends first in the app.
      const WorkspaceState current = loaded.store->state();
      const RestoreInput input{loaded.clock, loaded.i18n, current,         loaded.store->version(),
                               {},           workspace,   {"de", "light"}, target,
                               nullptr,      {}};
      auto made = prepareRestore(*backup, RestoreMode::everything, input);
      if (!made) {
        state.SkipWithError("the restore was refused");
        return;
      }
      prepared.emplace(std::move(*made));
    }
    state.ResumeTiming();
    auto applied = applyRestore(std::move(*prepared), services);
    benchmark::DoNotOptimize(applied);
    // The app frees the replaced workspace on a worker.
    state.PauseTiming();
    applied = RestoreOutcome{};
    state.ResumeTiming();
  }
}
// A fixed count: each iteration prepares its restore untimed, which takes far longer than the part measured.
BENCHMARK(BM_RestoreApply)->Arg(100000)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tallyhour::bench

BENCHMARK_MAIN();
