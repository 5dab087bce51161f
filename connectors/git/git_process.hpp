#pragma once

#include "connectors/error.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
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

// Runs `git -C <folder> <hardening options> <arguments>` from the search path, without a shell,
// with nothing on standard input and standard error, and a clean environment: neither the user's
// environment nor any configuration can make git start another program (pager, external diff,
// file-system monitor, hooks, signature checker) or ask for input. Fails with `gitMissing`,
// `timeout` (the process is killed), `tooLarge` or `failed`.
Result<GitOutput> runGit(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                         const GitLimits& limits = {});

} // namespace tallyhour::connectors::git
