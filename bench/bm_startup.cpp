// Start-up time of the real program: from process start until the main view reports that it is
// drawn. Needs a display; `make bench` runs it under Xvfb.
#include "bench/workspace_generator.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Starts the program with a pipe on descriptor 3 and waits for its "ready" line.
bool startOnce(const std::string& binary, const std::string& dataDir)
{
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0)
    return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The read end goes first: it is often descriptor 3 itself.
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 3);
  setenv("TALLYHOUR_READY_FD", "3", 1);
  setenv("TALLYHOUR_DATA_DIR", dataDir.c_str(), 1);
  char* argv[] = {const_cast<char*>(binary.c_str()), const_cast<char*>("--automation"), nullptr};
  pid_t child = 0;
  const bool started = posix_spawn(&child, binary.c_str(), &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  bool ready = false;
  if (started) {
    pollfd waiting{pipeEnds[0], POLLIN, 0};
    char buffer[16];
    ready = poll(&waiting, 1, 30'000) == 1 && read(pipeEnds[0], buffer, sizeof buffer) > 0;
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
  }
  close(pipeEnds[0]);
  return ready;
}

void BM_StartupToMainView(benchmark::State& state)
{
  const char* binary = std::getenv("TALLYHOUR_BINARY");
  if (!binary || !std::getenv("DISPLAY")) {
    state.SkipWithError("needs TALLYHOUR_BINARY and a display (run through `make bench`)");
    return;
  }
  const auto dataDir =
      std::filesystem::temp_directory_path() / ("tallyhour-bench-" + std::to_string(getpid()));
  tallyhour::bench::WorkspaceShape shape;
  shape.entries = static_cast<int>(state.range(0));
  if (state.range(0) > 0 && !tallyhour::bench::prepareDataFolder(dataDir, shape)) {
    state.SkipWithError("the data folder could not be prepared");
    return;
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!startOnce(binary, dataDir)) {
      state.SkipWithError("the program did not report a drawn main view");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::filesystem::remove_all(dataDir);
}
BENCHMARK(BM_StartupToMainView)
    ->Arg(0)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
