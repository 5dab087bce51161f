// A read of the git activity over many repositories: the search below one folder, then one week's
// log of every repository found, one after the other as the git activity plugin reads them.
#include "connectors/git/repository.hpp"
#include "git_fixture.hpp"
#include "test_environment.hpp"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <vector>

namespace tallyhour {
namespace {

namespace git = connectors::git;

constexpr int repositoryCount = 200;
constexpr std::int64_t weekStart = 1740960000; // Monday 2025-03-03T00:00:00Z
constexpr std::int64_t hour = 3600;

// 200 repositories, two levels below the root in groups of ten, each with two weeks of history of
// which one week is read.
class Repositories {
public:
  Repositories()
  {
    for (int i = 0; i < repositoryCount; ++i) {
      std::vector<test::FixtureCommit> commits;
      for (int c = 0; c < 20; ++c)
        commits.push_back({c % 3 ? "dev@example.org" : "other@example.org",
                           weekStart - 7 * 24 * hour + c * 17 * hour, "Change " + std::to_string(c)});
      test::makeRepository(folder_ / ("client-" + std::to_string(i / 10)) / ("repo-" + std::to_string(i)),
                           commits);
    }
  }
  const std::filesystem::path& root() const { return folder_.path(); }

private:
  testing::TempDir folder_;
};

const Repositories& repositories()
{
  static const Repositories made;
  return made;
}

double childCpuMs()
{
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  const auto ms = [](const timeval& time) { return time.tv_sec * 1000.0 + time.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void BM_GitScan(benchmark::State& state)
{
  std::size_t commits = 0;
  // The git processes' own CPU time tells the work apart from waiting on a busy machine.
  const double childCpuBefore = childCpuMs();
  for (auto _ : state) {
    const auto search = git::gitFindRepositories(repositories().root().string());
    if (!search || search->repositories.size() != repositoryCount) {
      state.SkipWithError("the search did not find every repository");
      return;
    }
    commits = 0;
    for (const auto& repository : search->repositories) {
      const auto log =
          git::gitActivityLog({repository.path, "2025-03-03T00:00:00+00:00", "2025-03-09T23:59:59+00:00"});
      if (!log) {
        state.SkipWithError(("reading a repository failed: " + log.error().code).c_str());
        return;
      }
      commits += log->commits.size();
    }
  }
  state.counters["commits"] = static_cast<double>(commits);
  state.counters["gitCpuMs"] =
      benchmark::Counter(childCpuMs() - childCpuBefore, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GitScan)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// What the scan cannot go below on this machine: the same three git processes per repository,
// started at once and awaited through the same runner, each doing nothing but print its version.
// The scan's time over this floor is the reading itself.
void BM_GitStartFloor(benchmark::State& state)
{
  const auto search = git::gitFindRepositories(repositories().root().string());
  if (!search) {
    state.SkipWithError("the search failed");
    return;
  }
  const double childCpuBefore = childCpuMs();
  for (auto _ : state) {
    for (const auto& repository : search->repositories) {
      std::vector<git::GitRun> runs;
      runs.reserve(3);
      for (int process = 0; process < 3; ++process) {
        auto run = git::GitRun::start(repository.path, {"--version"});
        if (!run) {
          state.SkipWithError("git did not start");
          return;
        }
        runs.push_back(std::move(*run));
      }
      for (auto& run : runs) {
        if (!run.finish()) {
          state.SkipWithError("git did not finish");
          return;
        }
      }
    }
  }
  state.counters["gitCpuMs"] =
      benchmark::Counter(childCpuMs() - childCpuBefore, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GitStartFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
} // namespace tallyhour

BENCHMARK_MAIN();
