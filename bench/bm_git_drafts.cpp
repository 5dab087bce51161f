#include "bench/loaded_store.hpp"

#include "core/calendar/local_date.hpp"
#include "core/plugins/registry.hpp"
#include "plugins/git-activity/git_activity_plugin.hpp"
#include "plugins/git-activity/git_reads.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>

namespace tallyhour::bench {
namespace {

using namespace git_activity;

constexpr int repositoryCount = 200;
constexpr int commitsPerRepository = 25;
constexpr int decisionCount = 20'000;

std::string hexSha(std::mt19937_64& random)
{
  static constexpr char digits[] = "0123456789abcdef";
  std::string sha(40, '0');
  for (char& c : sha)
    c = digits[random() % 16];
  return sha;
}

// A workspace of 100,000 entries with 200 repositories, 20,000 decisions and the answers of a week's
// read: 25 commits per repository on the working days, in the hours around the generated entries.
struct GitWorkspace {
  GitWorkspace() : loaded(100'000)
  {
    api = *registry.getPluginApi(pluginId);
    if (!loaded.store->setPluginEnabled(pluginId, true))
      throw std::runtime_error("the plugin could not be switched on");
    // The week after the last entry and after the running timer's now: its sessions are proposed
    // whole, while every entry is still looked at.
    Time last = loaded.clock.now();
    for (const TimeEntry& entry : loaded.store->state().entries)
      last = std::max(last, entry.startTime + entry.durationMs);
    const LocalDate next = addDays(localDateOf(last), 7);
    const LocalDate monday = addDays(next, -weekdayOf(next));
    week = {localMidnight(monday), localMidnight(addDays(monday, 7))};

    std::mt19937_64 random(42);
    Json repositories = Json::array();
    for (int r = 0; r < repositoryCount; ++r) {
      const std::string id = "repo-" + std::to_string(r);
      repositories.push_back(
          {{"id", id}, {"path", "/src/project-" + std::to_string(r)}, {"projectId", nullptr}});
      Json commits = Json::array();
      for (int c = 0; c < commitsPerRepository; ++c) {
        const Time at = localInstant(addDays(monday, c % 5), 8 + (c * 7 + r) % 10, (c * 13 + r) % 60);
        commits.push_back({{"sha", hexSha(random)},
                           {"authorDate", localIsoTime(at)},
                           {"authorEmail", "me@example.org"},
                           {"subject", "Change " + std::to_string(c) + " in project " + std::to_string(r)}});
      }
      answers.push_back({id, Json{{"commits", std::move(commits)}, {"truncated", false}, {"userEmail", ""}}});
    }
    Json decisions = Json::array();
    for (int d = 0; d < decisionCount; ++d) {
      const std::string sha = hexSha(random);
      decisions.push_back({{"id", sha},
                           {"sha", sha},
                           {"status", "rejected"},
                           {"entryId", nullptr},
                           {"repositoryId", "repo-0"},
                           {"decidedAt", 0}});
    }
    if (!api->setPluginData(repositoriesCollection, repositories) ||
        !api->setPluginData(decisionsCollection, decisions) ||
        !api->setPluginSettings(Json{{"authorEmails", {"me@example.org"}}}))
      throw std::runtime_error("the records were refused");
  }

  LoadedStore loaded;
  PluginRegistry registry{
      PluginRegistryContext{*loaded.store, loaded.clock, loaded.i18n, WorkspaceType::self_managed, {}}, [] {
        std::vector<PluginManifest> plugins;
        plugins.push_back(gitActivityPlugin());
        return plugins;
      }()};
  PluginApi* api = nullptr;
  TimeSpan week;
  std::vector<RepositoryAnswer> answers;
};

// The UI thread's part of a read once git has answered: adopting, computing the drafts from the
// commits, entries and decisions, merging them with the stored ones and storing the list.
void BM_GitDrafts(benchmark::State& state)
{
  GitWorkspace workspace;
  if (!finishRead(*workspace.api, workspace.week, workspace.answers, false)) {
    state.SkipWithError("the read was refused");
    return;
  }
  for (auto _ : state) {
    if (!finishRead(*workspace.api, workspace.week, workspace.answers, false)) {
      state.SkipWithError("the read was refused");
      return;
    }
  }
  state.counters["drafts"] = static_cast<double>(workspace.api->getPluginData(draftsCollection)->size());
}
BENCHMARK(BM_GitDrafts)->Unit(benchmark::kMillisecond);

// The week's items of the calendar mode over those drafts.
void BM_GitWeekItems(benchmark::State& state)
{
  GitWorkspace workspace;
  if (!finishRead(*workspace.api, workspace.week, workspace.answers, false)) {
    state.SkipWithError("the read was refused");
    return;
  }
  const Json range = {{"start", workspace.week.start}, {"end", workspace.week.end}};
  std::size_t count = 0;
  for (auto _ : state) {
    const Json items = workspace.registry.callCalendarMode("tallyhour.git-activity:git", "items", range);
    count = items.size();
    benchmark::DoNotOptimize(items);
  }
  state.counters["items"] = static_cast<double>(count);
}
BENCHMARK(BM_GitWeekItems)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tallyhour::bench

BENCHMARK_MAIN();
