#pragma once

// Real repositories for the git reader's tests and benchmark, made with the real git program.
// Histories are written through `git fast-import`, so thousands of commits take a moment.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tallyhour::test {

struct FixtureCommit {
  std::string authorEmail;
  // Seconds since the epoch; the author's offset is +01:00.
  std::int64_t time = 0;
  std::string subject;
  // Marks (1-based positions in the history) of the parents; empty means the previous commit.
  std::vector<int> parents = {};
  // On another branch than main.
  std::string branch = "main";
};

// Runs git with the given arguments in `folder`; standard input from `input` when not empty.
// Throws when git fails.
std::string runGitForTest(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                          const std::string& input = {});

// A new repository at `folder` (created) holding exactly `commits`.
void makeRepository(const std::filesystem::path& folder, const std::vector<FixtureCommit>& commits);

} // namespace tallyhour::test
