#include "connectors/git/repository.hpp"

#include "connectors/git/log_parser.hpp"
#include "connectors/text.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <memory>

namespace tallyhour::connectors::git {
namespace {

constexpr std::array<std::string_view, 4> skippedFolders = {"node_modules", "target", "vendor", "dist"};

bool isDigit(char c)
{
  return c >= '0' && c <= '9';
}

std::optional<std::filesystem::path> canonical(const std::string& path)
{
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), std::free);
  if (!resolved)
    return std::nullopt;
  return std::filesystem::path(resolved.get());
}

bool isDirectory(const std::filesystem::path& path)
{
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Follows symbolic links: a ".git" link to a repository's folder makes a repository too.
bool pathExists(const std::filesystem::path& path)
{
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

bool searched(std::string_view name)
{
  return !name.starts_with('.') && std::ranges::find(skippedFolders, name) == skippedFolders.end();
}

// The subfolders a search enters, in ascending order; symbolic links are not followed. A folder
// that cannot be listed has none.
std::vector<std::filesystem::path> subfolders(const std::filesystem::path& folder)
{
  std::vector<std::filesystem::path> found;
  struct Close {
    void operator()(DIR* listing) const { ::closedir(listing); }
  };
  std::unique_ptr<DIR, Close> listing(::opendir(folder.c_str()));
  if (!listing)
    return found;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (!searched(name))
      continue;
    const auto path = folder / name;
    bool directory = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info;
      directory = ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    if (directory)
      found.push_back(path);
  }
  std::ranges::sort(found);
  return found;
}

std::string trimmedCopy(std::string_view text)
{
  return std::string(trim(text));
}

} // namespace

Decoded<GitLogRequest> decodeLogRequest(const Json& value, const std::string& key)
{
  GitLogRequest request;
  if (!value.is_object())
    return std::unexpected(DecodeFailure{key});
  for (auto [name, out] : {std::pair{"repoPath", &request.repoPath}, std::pair{"since", &request.since},
                           std::pair{"until", &request.until}}) {
    const auto found = value.find(name);
    if (found == value.end() || !found->is_string())
      return std::unexpected(DecodeFailure{key + "." + name});
    *out = found->get<std::string>();
  }
  return request;
}

[[nodiscard]] Result<std::filesystem::path> checkFolder(std::string_view path)
{
  if (path.empty() || path.size() > 4096 || hasControlCharacter(path) || !path.starts_with('/'))
    return failure("invalidRequest");
  auto resolved = canonical(std::string(path));
  if (!resolved || !isDirectory(*resolved))
    return failure("notFound");
  return *resolved;
}

bool isValidTime(std::string_view time)
{
  if (time.size() < 10 || time.size() > 40)
    return false;
  for (std::size_t i = 0; i < 10; ++i) {
    if ((i == 4 || i == 7) ? time[i] != '-' : !isDigit(time[i]))
      return false;
  }
  return std::ranges::all_of(time,
                             [](char c) { return isDigit(c) || std::string_view("+-.:TZ").contains(c); });
}

// git reads a date without a time as that date at the current time of day, so a window starting
// on a bare date would lose that day's earlier commits depending on when it is asked. A bare date
// stands for the whole day: from its first second for the start, to its last for the end.
std::string gitTime(const std::string& time, std::string_view timeOfBareDate)
{
  return time.size() == 10 ? time + "T" + std::string(timeOfBareDate) : time;
}

Repository repositoryAt(const std::filesystem::path& canonical)
{
  std::string name = canonical.filename().string();
  if (name.empty() || !codePoints(name))
    name = "repository";
  return {canonical.string(), std::move(name)};
}

[[nodiscard]] Result<ActivityLog> gitActivityLog(const GitLogRequest& request, const GitLimits& limits)
{
  if (!isValidTime(request.since) || !isValidTime(request.until))
    return failure("invalidRequest");
  const auto folder = checkFolder(request.repoPath);
  if (!folder)
    return std::unexpected(folder.error());

  // The history and the e-mail do not depend on the top-level folder's answer: git finds the same
  // repository from any folder inside it. Starting all three at once spares a read of many
  // repositories two process start-ups' worth of waiting per repository.
  auto topLevelRun = GitRun::start(*folder, {"rev-parse", "--show-toplevel"}, limits);
  if (!topLevelRun)
    return std::unexpected(topLevelRun.error());
  auto logRun = GitRun::start(
      *folder,
      {"--no-pager", "log", "--all", "--no-merges", "--no-color", "--no-show-signature", "--no-ext-diff",
       "--no-textconv", "--encoding=UTF-8", "--max-count=" + std::to_string(maxCommits + 1),
       "--since=" + gitTime(request.since, "00:00:00"), "--until=" + gitTime(request.until, "23:59:59"),
       std::string(logSeparation), std::string(logFormat)},
      limits);
  auto emailRun = GitRun::start(*folder, {"config", "--get", "user.email"}, limits);

  const auto topLevel = topLevelRun->finish();
  if (!topLevel)
    return std::unexpected(topLevel.error());
  const std::string topLevelText = trimmedCopy(topLevel->text);
  if (!topLevel->succeeded || topLevelText.empty())
    return failure("notARepository");
  const auto top = canonical(topLevelText);
  if (!top)
    return failure("notARepository");

  if (!logRun)
    return std::unexpected(logRun.error());
  const auto log = logRun->finish();
  if (!log)
    return std::unexpected(log.error());
  // A repository without commits prints nothing and succeeds. A log that git gave up on, for
  // example for an object it may not fetch, is no empty history, whatever it printed before.
  if (!log->succeeded)
    return failure("failed");
  auto commits = parseLog(log->text);
  if (!commits)
    return std::unexpected(commits.error());
  ActivityLog result{repositoryAt(*top), {}, std::move(*commits), false};
  if (result.commits.size() > maxCommits) {
    result.commits.resize(maxCommits);
    result.truncated = true;
  }

  if (emailRun) {
    if (const auto email = emailRun->finish(); email && email->succeeded)
      result.userEmail = std::string(firstCodePoints(trim(email->text), 254));
  }
  return result;
}

[[nodiscard]] Result<RepositorySearch> gitFindRepositories(std::string_view root)
{
  const auto start = checkFolder(root);
  if (!start)
    return std::unexpected(start.error());
  RepositorySearch search{start->string(), {}, false};
  std::vector<std::pair<std::filesystem::path, int>> stack = {{*start, 0}};
  std::size_t visited = 0;
  while (!stack.empty()) {
    if (visited >= maxVisitedFolders || search.repositories.size() >= maxRepositories) {
      search.truncated = true;
      break;
    }
    auto [folder, depth] = std::move(stack.back());
    stack.pop_back();
    ++visited;
    // A repository's own folders, and any repository nested in it, are its business.
    if (pathExists(folder / ".git")) {
      search.repositories.push_back(repositoryAt(folder));
      continue;
    }
    if (depth >= maxSearchDepth)
      continue;
    auto children = subfolders(folder);
    for (auto child = children.rbegin(); child != children.rend(); ++child)
      stack.emplace_back(std::move(*child), depth + 1);
  }
  return search;
}

Json toJson(const ActivityLog& log)
{
  Json commits = Json::array();
  for (const auto& commit : log.commits) {
    commits.push_back(Json{{"sha", commit.sha},
                           {"authorDate", commit.authorDate},
                           {"authorEmail", commit.authorEmail},
                           {"subject", commit.subject}});
  }
  return Json{{"repository", Json{{"path", log.repository.path}, {"name", log.repository.name}}},
              {"userEmail", log.userEmail},
              {"commits", std::move(commits)},
              {"truncated", log.truncated}};
}

Json toJson(const RepositorySearch& search)
{
  Json repositories = Json::array();
  for (const auto& repository : search.repositories)
    repositories.push_back(Json{{"path", repository.path}, {"name", repository.name}});
  return Json{
      {"root", search.root}, {"repositories", std::move(repositories)}, {"truncated", search.truncated}};
}

} // namespace tallyhour::connectors::git
