#pragma once

#include "connectors/error.hpp"
#include "connectors/git/git_process.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour::connectors::git {

struct Repository {
  std::string path;
  std::string name;
};

struct Commit {
  std::string sha;
  std::string authorDate;
  std::string authorEmail;
  std::string subject;
};

struct ActivityLog {
  Repository repository;
  std::string userEmail;
  std::vector<Commit> commits;
  bool truncated = false;
};

struct GitLogRequest {
  std::string repoPath;
  std::string since;
  std::string until;
};

struct RepositorySearch {
  std::string root;
  std::vector<Repository> repositories;
  bool truncated = false;
};

// `key` names the argument; a failure names the offending member below it.
Decoded<GitLogRequest> decodeLogRequest(const Json& value, const std::string& key);

// An absolute folder of at most 4096 bytes without control characters (`invalidRequest`), resolved
// to its canonical form, which must be a directory (`notFound`).
[[nodiscard]] Result<std::filesystem::path> checkFolder(std::string_view path);

// A date and time as the plugin sends it: starts with YYYY-MM-DD, at most 40 bytes of digits and
// "+-.:TZ". git reads it, so nothing else may pass.
bool isValidTime(std::string_view time);

Repository repositoryAt(const std::filesystem::path& canonical);

// The commits of one repository between two times, newest first, with the user's configured e-mail.
[[nodiscard]] Result<ActivityLog> gitActivityLog(const GitLogRequest& request, const GitLimits& limits = {});

// The repositories below a folder, depth first in name order, at most three levels down.
[[nodiscard]] Result<RepositorySearch> gitFindRepositories(std::string_view root);

Json toJson(const ActivityLog& log);
Json toJson(const RepositorySearch& search);

constexpr std::size_t maxCommits = 5000;
constexpr std::size_t maxVisitedFolders = 20'000;
constexpr std::size_t maxRepositories = 500;
constexpr int maxSearchDepth = 3;

} // namespace tallyhour::connectors::git
