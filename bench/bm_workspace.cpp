#include "bench/workspace_generator.hpp"

#include "core/base/clock.hpp"
#include "core/i18n/i18n.hpp"
#include "core/model/normalise.hpp"
#include "core/model/serialise.hpp"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <optional>
#include <string>

namespace tallyhour::bench {
namespace {

bench::WorkspaceShape shapeWithEntries(std::int64_t entries)
{
  bench::WorkspaceShape shape;
  shape.entries = static_cast<int>(entries);
  return shape;
}

// The generated document is valid throughout, so a load that drops or loses records would make the
// numbers meaningless; such a run is reported as an error instead of a time.
bool loadedEverything(const Result<NormalisedWorkspace>& loaded, std::int64_t entries)
{
  return loaded && loaded->dropped.total() == 0 &&
         static_cast<std::int64_t>(loaded->state.entries.size()) == entries;
}

// A whole-state load at start-up and on restore: JSON text in, normalised state out.
void BM_NormaliseWorkspace(benchmark::State& state)
{
  const std::string text = generateWorkspaceJson(shapeWithEntries(state.range(0)));
  const SystemClock clock;
  const I18n i18n;
  const NormaliseContext context{clock, i18n};
  if (!loadedEverything(normaliseWorkspaceText(text, context), state.range(0))) {
    state.SkipWithError("the generated workspace did not load completely");
    return;
  }
  std::optional<Result<NormalisedWorkspace>> loaded;
  for (auto _ : state) {
    loaded.emplace(normaliseWorkspaceText(text, context));
    benchmark::DoNotOptimize(*loaded);
    // The app keeps what it loaded; freeing it is not part of a load.
    state.PauseTiming();
    loaded.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
  state.counters["documentMiB"] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_NormaliseWorkspace)->Arg(100000)->Unit(benchmark::kMillisecond);

// A whole-state save: what the writer thread pays after every change.
void BM_SerialiseWorkspace(benchmark::State& state)
{
  const SystemClock clock;
  const I18n i18n;
  auto loaded =
      normaliseWorkspaceText(generateWorkspaceJson(shapeWithEntries(state.range(0))), {clock, i18n});
  if (!loadedEverything(loaded, state.range(0))) {
    state.SkipWithError("the generated workspace did not load completely");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = serialiseWorkspace(loaded->state);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_SerialiseWorkspace)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tallyhour::bench

BENCHMARK_MAIN();
