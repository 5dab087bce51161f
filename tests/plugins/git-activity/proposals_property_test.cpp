// Random commits, rules and entries over weeks that hold both summer-time changes: the sessions and
// drafts keep their promises whatever the input.
#include "plugins/git-activity/git_proposals.hpp"

#include "git_time.hpp"
#include "time_units.hpp"

#include <gtest/gtest.h>

#include <random>

namespace tallyhour::git_activity {
namespace {

using testing::localTime;
using testing::minute;

std::size_t codePointsIn(std::string_view text)
{
  return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return (c & 0xC0) != 0x80; }));
}

class GitProposalProperties : public testing::BerlinTime {
protected:
  SessionRules randomRules()
  {
    SessionRules rules;
    for (const auto& limits : ruleLimits()) {
      // Mostly the offered choices, sometimes any allowed value.
      const bool offered = pick(0, 3) > 0;
      const int value =
          offered
              ? limits.choices[static_cast<std::size_t>(pick(0, static_cast<int>(limits.choices.size()) - 1))]
              : pick(limits.min, limits.max);
      setRuleValue(rules, limits.name, value);
    }
    return rules;
  }

  // Commits around one of the summer-time weeks, bunched so that groups, gaps and midnights occur.
  std::vector<ReadCommit> randomCommits(Time weekStart, int count)
  {
    std::vector<ReadCommit> commits;
    Time at = weekStart + pick(0, 24 * 60) * minute;
    for (int i = 0; i < count; ++i) {
      at += pick(0, 3) == 0 ? pick(60, 900) * minute : pick(0, 100) * minute + pick(0, 59) * 1000;
      const auto iso = isoOf(at);
      commits.push_back(
          {"sha" + std::to_string(pick(0, count * 2)), iso, "me@example.org", "work " + std::to_string(i)});
    }
    return commits;
  }

  static std::string isoOf(Time instant)
  {
    const std::int64_t seconds = instant / 1000;
    const std::int64_t days = seconds / 86'400;
    // Civil date from days since the epoch.
    const std::int64_t z = days + 719468;
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    const std::int64_t rest = seconds % 86'400;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day,
                  static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                  static_cast<int>(rest % 60));
    return text;
  }

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

  std::mt19937 random{20260329};
};

TEST_F(GitProposalProperties, SessionsStayInTheirDayNeverOverlapAndHoldEveryCommit)
{
  for (const Time weekStart : {localTime("2026-03-26 00:00"), localTime("2026-10-22 00:00")}) {
    for (int round = 0; round < 300; ++round) {
      const SessionRules rules = randomRules();
      std::vector<GitCommit> commits;
      for (const auto& read : randomCommits(weekStart, pick(1, 40)))
        commits.push_back({read.sha + "-" + std::to_string(commits.size()), *parseAuthorDate(read.authorDate),
                           read.subject});
      std::ranges::sort(commits, {}, &GitCommit::time);
      const auto sessions = buildSessions(commits, rules);
      std::size_t held = 0;
      for (std::size_t i = 0; i < sessions.size(); ++i) {
        const Session& session = sessions[i];
        ASSERT_LT(session.start, session.end);
        const LocalDate day = localDateOf(session.start);
        ASSERT_GE(session.start, localMidnight(day));
        ASSERT_LE(session.end, localMidnight(addDays(day, 1))) << "round " << round;
        if (i > 0)
          ASSERT_LE(sessions[i - 1].end, session.start) << "round " << round;
        for (const auto& commit : session.commits) {
          ASSERT_GE(commit.time, session.start) << "round " << round;
          ASSERT_LT(commit.time, session.end) << "round " << round;
        }
        held += session.commits.size();
      }
      ASSERT_EQ(held, commits.size()) << "round " << round;
    }
  }
}

TEST_F(GitProposalProperties, DraftsAvoidEntriesAndAReadOfTheSameCommitsChangesNothing)
{
  GitSettings settings;
  std::vector<GitRepository> repositories(3);
  for (std::size_t i = 0; i < repositories.size(); ++i) {
    repositories[i].id = "repo-" + std::to_string(i);
    repositories[i].path = "/src/" + std::to_string(i);
  }
  const ShaSet decided = {"sha1", "sha2"};
  for (const Time weekStart : {localTime("2026-03-26 00:00"), localTime("2026-10-22 00:00")}) {
    for (int round = 0; round < 150; ++round) {
      settings.rules = randomRules();
      std::vector<RepositoryRead> reads;
      for (const auto& repository : repositories)
        reads.push_back({repository.id, randomCommits(weekStart, pick(0, 30))});
      std::vector<TimeSpan> entries;
      for (int i = pick(0, 12); i > 0; --i) {
        const Time start = weekStart + pick(0, 7 * 24 * 60) * minute;
        entries.push_back({start, start + pick(1, 300) * minute});
      }
      const BusyTimes busy(entries);
      const DraftInputs inputs{repositories, reads, busy, decided, settings, "(+{count} more)"};
      const auto drafts = computeDrafts(inputs);
      ShaSet shas;
      for (const auto& draft : drafts) {
        ASSERT_FALSE(busy.overlaps(draft.start, draft.end)) << "round " << round;
        ASSERT_LE(codePointsIn(draft.note), maxNoteLength);
        for (const auto& sha : draft.shas) {
          ASSERT_TRUE(shas.insert(sha).second) << "a commit is proposed once";
          ASSERT_FALSE(decided.contains(sha));
        }
      }
      ReadScope scope{{weekStart, weekStart + 8 * 24 * 60 * minute}, {}, {}};
      for (const auto& read : reads) {
        scope.repositoryIds.insert(read.repositoryId);
        for (const auto& commit : read.commits)
          scope.returnedShas.insert(commit.sha);
      }
      ASSERT_EQ(mergeDrafts(drafts, computeDrafts(inputs), scope), drafts) << "round " << round;
    }
  }
}

} // namespace
} // namespace tallyhour::git_activity
