#pragma once

#include "connectors/error.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <thread>

#include <string>
#include <sys/types.h>
#include <vector>

namespace tallyhour::connectors::git {

struct GitLimits {
  std::chrono::milliseconds timeout{std::chrono::seconds(20)};
  std::chrono::milliseconds pollInterval{20};
  std::size_t maxOutput = 8 * 1024 * 1024;
};

struct GitOutput {
  // Standard output as UTF-8, invalid sequences replaced.
  std::string text;
  bool succeeded = false;
};

// A started git process (see runGit). Destroying it before `finish` kills it.
class GitRun {
public:
  [[nodiscard]] static Result<GitRun> start(const std::filesystem::path& folder,
                                            const std::vector<std::string>& arguments,
                                            const GitLimits& limits = {});
  GitRun(GitRun&& other) noexcept;
  GitRun& operator=(GitRun&&) = delete;
  ~GitRun();

  // Waits for the end, at most until the time limit after the start.
  [[nodiscard]] Result<GitOutput> finish();

private:
  struct OutputReader;
  GitRun(pid_t child, int output, const GitLimits& limits);
  int end(bool kill);

  pid_t child_ = -1;
  int output_ = -1;
  int exitSignal_ = -1;
  GitLimits limits_;
  std::chrono::steady_clock::time_point deadline_;
  std::unique_ptr<OutputReader> reader_;
  std::thread readerThread_;
};

// Runs `git -C <folder> <hardening options> <arguments>` from the search path, without a shell,
// with nothing on standard input and standard error, and a clean environment: neither the user's
// environment nor any configuration can make git start another program (pager, external diff,
// file-system monitor, hooks, signature checker), reach another repository through any transport
// (not even to fetch a missing object) or ask for input. Fails with `gitMissing`,
// `timeout` (the process is killed), `tooLarge` or `failed`.
[[nodiscard]] Result<GitOutput> runGit(const std::filesystem::path& folder,
                                       const std::vector<std::string>& arguments,
                                       const GitLimits& limits = {});

} // namespace tallyhour::connectors::git
