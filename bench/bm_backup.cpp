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

} // namespace
} // namespace tallyhour::bench

BENCHMARK_MAIN();
