#include "bench/loaded_store.hpp"

#include "core/plugins/registry.hpp"
#include "core/tags/tag_filter_source.hpp"
#include "core/views/calendar_view.hpp"
#include "core/views/evaluation_panel_view.hpp"
#include "core/views/master_data_views.hpp"
#include "plugins/tagging/tagging_plugin.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tallyhour::bench {
namespace {

constexpr int tagCount = 40;

// A workspace of this many entries with 40 tags, half of its entries tagged with one to three of
// them. Its state is copied after every change, as persistence does for its save thread.
struct TaggedWorkspace {
  explicit TaggedWorkspace(std::int64_t entries) : loaded(entries)
  {
    loaded.store->addChangeListener([this](const StateChange&) { snapshot = loaded.store->state(); });
    Json tags = Json::array();
    for (int i = 0; i < tagCount; ++i)
      tags.push_back({{"id", "tag-" + std::to_string(i)},
                      {"name", "Tag " + std::to_string(i)},
                      {"hue", (i * 37) % 360},
                      {"archived", false},
                      {"order", i},
                      {"createdAt", i},
                      {"updatedAt", i}});
    Json assignments = Json::object();
    const auto& list = loaded.store->state().entries;
    for (std::size_t i = 0; i < list.size(); i += 2) {
      Json ids = Json::array();
      for (std::size_t k = 0; k <= i % 3; ++k)
        ids.push_back("tag-" + std::to_string((i / 2 + k * 7) % tagCount));
      assignments[list[i].id] = std::move(ids);
    }
    const Json settings{
        {"schemaVersion", 2}, {"tags", tags}, {"assignments", assignments}, {"filterTagIds", Json::array()}};
    if (!(*registry.getPluginApi(tagging::pluginId))->setPluginSettings(settings))
      throw std::runtime_error("the tags were refused");
    // An entry of a project that can be selected: the evaluation shows that project.
    const auto selectable = std::ranges::find_if(list, [&](const TimeEntry& entry) {
      return loaded.store->selectProject(entry.projectId).has_value();
    });
    if (selectable == list.end())
      throw std::runtime_error("no project could be selected");
    entryId = selectable->id;
    week.date = localDateOf(selectable->startTime);
  }

  // What the page asks again after a change of the tags: the main view, the evaluation and the week.
  void requery()
  {
    const EntryTagFilter tags = activeTagFilter(registry);
    week.tags = tags;
    EvaluationFilters filters;
    filters.tags = tags;
    benchmark::DoNotOptimize(
        mainView(*loaded.store, WorkspaceType::self_managed, projectRowsPage, tags).dump());
    benchmark::DoNotOptimize(
        evaluationPanelView(*loaded.store, loaded.i18n, loaded.clock.now(), filters).dump());
    benchmark::DoNotOptimize(calendarWeekView(*loaded.store, loaded.i18n, loaded.clock.now(), week).dump());
    week.tags = {}; // the page's queries keep nothing of the tags
  }

  LoadedStore loaded;
  WorkspaceState snapshot;
  PluginRegistry registry{
      PluginRegistryContext{*loaded.store, loaded.clock, loaded.i18n, WorkspaceType::self_managed, {}}, [] {
        std::vector<PluginManifest> plugins;
        plugins.push_back(tagging::taggingPlugin());
        return plugins;
      }()};
  std::string entryId;
  CalendarRequest week;
};

// Ticking a tag on one entry (and off again on the next round), with the views asked again.
void BM_TagToggle(benchmark::State& state)
{
  TaggedWorkspace workspace(state.range(0));
  workspace.requery(); // the typed tags are read once, as on opening
  bool on = true;
  for (auto _ : state) {
    const Json answer = workspace.registry.callEntryTagging(
        on ? "addEntryTag" : "removeEntryTag", {{"entryIds", {workspace.entryId}}, {"tagId", "tag-3"}});
    if (!answer.value("ok", false)) {
      state.SkipWithError("the tag change was refused");
      return;
    }
    on = !on;
    workspace.requery();
  }
}
BENCHMARK(BM_TagToggle)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Switching the global filter between two pairs of tags, with the views asked again.
void BM_TagFilterChange(benchmark::State& state)
{
  TaggedWorkspace workspace(state.range(0));
  workspace.requery();
  bool first = true;
  for (auto _ : state) {
    const Json tagIds = first ? Json::array({"tag-1", "tag-2"}) : Json::array({"tag-5", "tag-9"});
    if (!workspace.registry.callEntryTagging("setFilterTagIds", {{"tagIds", tagIds}}).value("ok", false)) {
      state.SkipWithError("the filter was refused");
      return;
    }
    first = !first;
    workspace.requery();
  }
}
BENCHMARK(BM_TagFilterChange)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The tagging's hooks of a batch delete of 10,000 entries: each deleted entry's tags go at once.
void BM_TagHooksOfBatchDelete(benchmark::State& state)
{
  TaggedWorkspace workspace(100'000);
  workspace.requery();
  std::vector<std::string> deleted;
  for (std::int64_t i = 0; i < state.range(0); ++i)
    deleted.push_back("deleted-" + std::to_string(i));
  for (auto _ : state) {
    for (const auto& id : deleted)
      benchmark::DoNotOptimize(workspace.registry.emitHook("entry:deleted", {{"entryId", id}}));
  }
}
BENCHMARK(BM_TagHooksOfBatchDelete)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tallyhour::bench

BENCHMARK_MAIN();
