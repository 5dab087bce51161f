#include "bench/loaded_store.hpp"
#include "bench/workspace_generator.hpp"
#include "core/store/store.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace tallyhour::bench {
namespace {

constexpr std::string_view taggingPlugin = "tallyhour.tagging";
constexpr std::string_view entryTags = "entryTags";

// A generated workspace whose tagging plugin holds this many records. Its state is copied after
// every change, as persistence does for its save thread, so each change pays for its copy-on-write.
struct TaggingWorkspace {
  explicit TaggingWorkspace(std::int64_t records)
      : loaded(generateWorkspaceJson(WorkspaceShape{.taggedEntries = static_cast<int>(records)}))
  {
    loaded.store->addChangeListener([this](const StateChange&) { snapshot = loaded.store->state(); });
  }

  LoadedStore loaded;
  WorkspaceState snapshot;
  std::string entryId = loaded.store->state().entries.front().id;
};

// One user action of a plugin with many records: the tagging plugin retags an entry it tagged
// before (a put that replaces a record in the middle) and tags a new one (a put that adds a record),
// in a workspace whose tagging plugin holds this many records.
void BM_PluginRecordPut(benchmark::State& state)
{
  TaggingWorkspace workspace(state.range(0));
  WorkspaceStore& store = *workspace.loaded.store;
  const std::string retagged = "tagged-" + std::to_string(state.range(0) / 2);
  const std::string& entryId = workspace.entryId;
  std::int64_t added = 0;
  for (auto _ : state) {
    auto replaced = store.putPluginRecord(taggingPlugin, entryTags,
                                          {{"id", retagged},
                                           {"entryId", entryId},
                                           {"tagIds", Json::array({"tag-" + std::to_string(added % 40)})}});
    auto appended = store.putPluginRecord(
        taggingPlugin, entryTags,
        {{"id", "new-" + std::to_string(added++)}, {"entryId", entryId}, {"tagIds", Json::array({"tag-1"})}});
    if (!replaced || !appended) {
      state.SkipWithError("a put was refused");
      return;
    }
    benchmark::DoNotOptimize(replaced);
    benchmark::DoNotOptimize(appended);
  }
}
BENCHMARK(BM_PluginRecordPut)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// Untagging an entry: a record in the middle of the collection is removed, so the records behind
// it move up. Each one is put back afterwards (at the end) to keep the collection's size.
void BM_PluginRecordRemove(benchmark::State& state)
{
  TaggingWorkspace workspace(state.range(0));
  WorkspaceStore& store = *workspace.loaded.store;
  const std::string& entryId = workspace.entryId;
  std::int64_t removed = 0;
  for (auto _ : state) {
    const std::string id = "tagged-" + std::to_string(state.range(0) / 4 + removed++ % (state.range(0) / 2));
    auto done = store.removePluginRecord(taggingPlugin, entryTags, id);
    if (!done || !*done) {
      state.SkipWithError("the record to remove was not found");
      return;
    }
    benchmark::DoNotOptimize(done);
    state.PauseTiming();
    if (!store.putPluginRecord(taggingPlugin, entryTags, {{"id", id}, {"entryId", entryId}})) {
      state.SkipWithError("a put was refused");
      return;
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PluginRecordRemove)->Arg(100'000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tallyhour::bench

BENCHMARK_MAIN();
