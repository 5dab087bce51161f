/*
 * Reads git logs for a range and turns the answers into stored drafts. startRun snapshots the
 * enabled repositories, stamps the read in the cached ReadMemory and sets its running flag.
 * readNext then asks the host for one repository's log at a time, each callback appending an
 * answer and starting the next read. When all have answered, finishRun clears the flag and
 * finishRead merges the computed drafts into the stored ones and shows the notices.
 * readAutomatically skips a read while one is running or when readKey shows the same read happened
 * recently.
 */
#include "plugins/git-activity/git_reads.hpp"

#include "core/base/join.hpp"
#include "core/calendar/local_date.hpp"
#include "core/plugins/json_fields.hpp"

#include <algorithm>
#include <memory>

namespace tallyhour::git_activity {
namespace {

constexpr Time dayMs = 86'400'000;

// Holds the state of one run, shared by the callbacks; answers gains one entry per repository, in
// the order of repositories.
struct ReadRun {
  TimeSpan range;
  bool manual = false;
  std::vector<GitRepository> repositories;
  std::vector<RepositoryAnswer> answers;
};

std::vector<GitRepository> enabledRepositories(const WorkspaceState& state)
{
  auto repositories = readRepositories(state);
  std::erase_if(repositories, [](const GitRepository& repository) { return !repository.enabled; });
  return repositories;
}

// Entries in commits that are not JSON objects are skipped.
std::vector<ReadCommit> commitsOf(const Json& answer)
{
  std::vector<ReadCommit> commits;
  for (const Json& commit : listOf(answer, "commits")) {
    if (commit.is_object())
      commits.push_back({stringOf(commit, "sha"), stringOf(commit, "authorDate"),
                         stringOf(commit, "authorEmail"), stringOf(commit, "subject")});
  }
  return commits;
}

// Failures and truncations are reported together, as an error when any read failed and as info
// otherwise. A manual read with neither reports the number of proposals, and an automatic read
// without trouble shows nothing.
void showReadNotices(PluginApi& api, const std::vector<std::pair<std::string, std::string>>& failures,
                     const std::vector<std::string>& truncated, bool manual, std::size_t proposals)
{
  const auto& i18n = api.i18n();
  std::vector<std::string> parts;
  if (!failures.empty()) {
    std::vector<std::string> named;
    for (const auto& [name, code] : failures)
      named.push_back(name + " (" + errorMessage(i18n, code) + ")");
    parts.push_back(i18n.t("gitActivity.readFailed", {{"list", joinNonEmpty(named, ", ")}}));
  }
  if (!truncated.empty())
    parts.push_back(i18n.t("gitActivity.readTruncated", {{"list", joinNonEmpty(truncated, ", ")}}));
  if (!parts.empty())
    api.showNotice(joinNonEmpty(parts, " "), failures.empty() ? "info" : "error", Json::object());
  else if (manual)
    api.showNotice(i18n.t("gitActivity.readDone", {{"count", std::to_string(proposals)}}), "success",
                   Json::object());
}

void readNext(PluginApi& api, std::shared_ptr<ReadRun> run);

void finishRun(PluginApi& api, const std::shared_ptr<ReadRun>& run)
{
  // The flag is cleared before finishing, so new automatic reads become possible even when
  // finishRead fails.
  auto& memory = api.cache().value()->get<ReadMemory>();
  memory.running = false;
  if (auto finished = finishRead(api, run->range, run->answers, run->manual); !finished)
    api.showNotice(finished.error().message, "error", Json::object());
}

void readNext(PluginApi& api, std::shared_ptr<ReadRun> run)
{
  // The run is done when every repository has an answer; until then answers.size() is also the
  // index of the next repository.
  if (run->answers.size() == run->repositories.size()) {
    finishRun(api, run);
    return;
  }
  const GitRepository& repository = run->repositories[run->answers.size()];
  const Json request = {{"repoPath", repository.path},
                        {"since", localIsoTime(run->range.start)},
                        {"until", localIsoTime(run->range.end)}};
  // The callback holds the run through a shared pointer, which keeps it alive after this call
  // returns; each read starts only after the previous one has answered.
  auto started = api.readGitLog(request, [&api, run, id = repository.id](Result<Json> answer) {
    run->answers.push_back({id, std::move(answer)});
    readNext(api, run);
  });
  // When the host refuses to start a read, the refusal is recorded as that repository's failure
  // and the run moves on at once.
  if (!started) {
    run->answers.push_back({repository.id, std::unexpected(started.error())});
    readNext(api, std::move(run));
  }
}

[[nodiscard]] Result<void> startRun(PluginApi& api, TimeSpan range, bool manual)
{
  if (!api.canReadGitLog())
    return refuse(api.i18n(), "desktopOnly");
  const WorkspaceState state = api.stateSnapshot();
  auto& memory = TRY(api.cache())->get<ReadMemory>();
  auto run = std::make_shared<ReadRun>(ReadRun{range, manual, enabledRepositories(state), {}});
  // The key is stamped when the run starts rather than when it ends, so automatic reads of the
  // same key wait readAgainAfterMs even while this run is going or if it fails.
  memory.readAt[readKey(range, run->repositories, readSettings(state))] = api.clock().now();
  memory.running = true;
  readNext(api, std::move(run));
  return {};
}

} // namespace

std::string localIsoTime(Time instant)
{
  const auto [date, clock] = localDateAndClockOf(instant);
  const Time wallClockAsUtc = *parseAuthorDate(dateText(date) + "T00:00:00Z") +
                              ((clock.hour * 60LL + clock.minute) * 60 + clock.second) * 1000 +
                              clock.millisecond;
  // The local wall clock is read as if it were UTC, and its distance from the instant is the zone
  // offset. For example, 08:40 UTC shown as 09:40 local time gives +60 minutes and the text
  // …T09:40:00+01:00.
  const Time offsetMinutes = (wallClockAsUtc - instant) / 60'000;
  const Time magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char text[40];
  std::snprintf(text, sizeof text, "%sT%02d:%02d:%02d%c%02lld:%02lld", dateText(date).c_str(), clock.hour,
                clock.minute, clock.second, offsetMinutes < 0 ? '-' : '+',
                static_cast<long long>(magnitude / 60), static_cast<long long>(magnitude % 60));
  return text;
}

std::string readKey(TimeSpan range, const std::vector<GitRepository>& repositories,
                    const GitSettings& settings)
{
  // The key holds the range, the authors, the rules and every field toJson writes for each enabled
  // repository except its name. Renaming a repository therefore keeps the key, while any other
  // change asks for a new read.
  Json key = {{"range", {range.start, range.end}}, {"authors", settings.authorEmails}};
  Json rules = toJson(settings)["rules"];
  key["rules"] = std::move(rules);
  Json list = Json::array();
  for (const auto& repository : repositories) {
    if (!repository.enabled)
      continue;
    Json entry = toJson(repository);
    entry.erase("name");
    list.push_back(std::move(entry));
  }
  key["repositories"] = std::move(list);
  return key.dump();
}

[[nodiscard]] Result<void> finishRead(PluginApi& api, TimeSpan range,
                                      const std::vector<RepositoryAnswer>& answers, bool manual)
{
  WorkspaceState state = api.stateSnapshot();
  GitSettings settings = readSettings(state);
  const auto cachedList = cachedRepositories(api, state);
  const auto& repositories = *cachedList;

  std::vector<RepositoryRead> reads;
  ReadScope scope{range, {}, {}};
  std::vector<std::pair<std::string, std::string>> failures;
  std::vector<std::string> truncated;
  std::string userEmail;
  for (const auto& [repositoryId, answer] : answers) {
    const auto repository = std::ranges::find(repositories, repositoryId, &GitRepository::id);
    // A repository removed or paused while the read ran is left as it is now.
    if (repository == repositories.end() || !repository->enabled)
      continue;
    // A failed answer is named for the notice and adds nothing to the scope, so mergeDrafts treats
    // that repository's stored drafts as unaffected.
    if (!answer) {
      failures.emplace_back(repository->name, answer.error().code);
      continue;
    }
    RepositoryRead read{repositoryId, commitsOf(*answer)};
    for (const auto& commit : read.commits)
      scope.returnedShas.insert(commit.sha);
    // Only repositories that answered join the scope, which limits which stored drafts the merge
    // may replace.
    scope.repositoryIds.insert(repositoryId);
    if (flagOf(*answer, "truncated", false))
      truncated.push_back(repository->name);
    // The first non-empty user address among the answers is kept.
    if (userEmail.empty())
      userEmail = stringOf(*answer, "userEmail");
    reads.push_back(std::move(read));
  }

  // When no author list is set, the address git reports is adopted and stored, and the snapshot is
  // taken again so that the later steps see the stored settings.
  if (settings.authorEmails.empty() && !userEmail.empty()) {
    settings.authorEmails = normaliseEmails(Json::array({userEmail}));
    if (!settings.authorEmails.empty()) {
      TRY(storeSettings(api, settings));
      state = api.stateSnapshot();
      // The drafts below are made with the adopted address, so this read counts for the new key too.
      if (auto cache = api.cache())
        (*cache)->get<ReadMemory>().readAt[readKey(range, enabledRepositories(state), settings)] =
            api.clock().now();
    }
  }

  // From the workspace as it is now: a draft approved or an entry made while git ran counts.
  const BusyTimes busy = busyTimes(state, {range.start - dayMs, range.end + dayMs}, api.clock().now());
  // The busy span reaches a day past each end of the range, so sessions whose lead or tail crosses
  // the range edges are still cut around the entries there.
  const auto decided = cachedDecidedShas(api, state);
  const std::string more = api.i18n().t("gitActivity.noteMore");
  auto fresh = computeDrafts({repositories, reads, busy, *decided, settings, more});
  const auto stored = cachedDrafts(api, state);
  auto merged = mergeDrafts(*stored, std::move(fresh), scope);
  // Counts every merged draft that overlaps the range, kept ones included, for the done notice.
  const auto inRange = static_cast<std::size_t>(std::ranges::count_if(
      merged, [&](const GitDraft& draft) { return draft.start < range.end && range.start < draft.end; }));
  // A read that changes nothing writes nothing, so the views have nothing to draw again.
  if (merged != *stored)
    TRY(storeDrafts(api, std::move(merged)));
  showReadNotices(api, failures, truncated, manual, inRange);
  return {};
}

[[nodiscard]] Result<void> readNow(PluginApi& api, TimeSpan range)
{
  return startRun(api, range, true);
}

void readAutomatically(PluginApi& api, TimeSpan range)
{
  // An automatic read needs git log access and a non-empty range no longer than
  // longestAutomaticRangeMs. It is skipped while a read is running, when no repository is enabled,
  // or within readAgainAfterMs of a read with the same key.
  if (!api.canReadGitLog() || range.end <= range.start || range.end - range.start > longestAutomaticRangeMs)
    return;
  auto cache = api.cache();
  if (!cache)
    return;
  auto& memory = (*cache)->get<ReadMemory>();
  if (memory.running)
    return;
  const WorkspaceState state = api.stateSnapshot();
  const auto repositories = enabledRepositories(state);
  if (repositories.empty())
    return;
  const auto last = memory.readAt.find(readKey(range, repositories, readSettings(state)));
  if (last != memory.readAt.end() && api.clock().now() - last->second < readAgainAfterMs)
    return;
  // The result is dropped, so an automatic read that cannot start stays silent.
  static_cast<void>(startRun(api, range, false));
}

} // namespace tallyhour::git_activity
