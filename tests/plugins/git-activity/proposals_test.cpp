/*
 * Example tests for the git-activity proposal functions, checked case by case against expected
 * values. buildSessions turns time-ordered commits into local-time sessions under gap, lead, tail,
 * minimum and rounding rules, including the two Berlin summer-time change days. parseAuthorDate,
 * summariseSubjects, patternMatches and repositoryHue are checked on their own. DraftFixture
 * builds repositories and author dates as git prints them, runs computeDrafts against busy spans
 * and decided shas, and renders drafts as short strings. mergeDrafts is then checked against
 * stored drafts, their edited flags and a ReadScope that says which repositories, range and shas
 * the last read covered.
 */
#include "plugins/git-activity/git_proposals.hpp"

#include "git_time.hpp"
#include "time_units.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallyhour::git_activity {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::hour;
using testing::localText;
using testing::localTime;
using testing::minute;

// The note suffix template; {count} becomes the number of subjects left out, giving for example
// "(+2 more)".
constexpr std::string_view more = "(+{count} more)";

// Shas are numbered "sha-1", "sha-2", … in the order given, and times are Berlin wall-clock text,
// so callers list the times in ascending order.
std::vector<GitCommit> commitsAt(const std::vector<std::string>& times)
{
  std::vector<GitCommit> commits;
  for (const auto& time : times)
    commits.push_back({"sha-" + std::to_string(commits.size() + 1), localTime(time), "work"});
  return commits;
}

// A session as "09:00–12:00" when both ends lie on `day`, else with the dates.
std::vector<std::string> spans(const std::vector<Session>& sessions)
{
  std::vector<std::string> texts;
  for (const auto& session : sessions)
    texts.push_back(localText(session.start) + " – " + localText(session.end));
  return texts;
}

// Positional aggregate initialisation, so the argument order has to follow the member order of
// SessionRules.
SessionRules rulesOf(int gap, int lead, int tail, int minimum, int rounding)
{
  return {gap, lead, tail, minimum, rounding};
}

class GitSessions : public testing::BerlinTime {};

TEST_F(GitSessions, CommitsBecomeSessionsByTheRules)
{
  const SessionRules defaults;
  // Midnight bounds every session: 23:50 and 00:20 become two sessions split at 00:00. With
  // minimum 30 and rounding 1, a 23:55 commit cannot grow past midnight, so its start moves back
  // to 23:30 instead.
  struct Case {
    const char* name;
    SessionRules rules;
    std::vector<std::string> commits;
    std::vector<std::string> sessions;
  };
  // Worked trace for rulesOf(30, 0, 10, 0, 15) with 09:00 and 09:31: the 31-minute break exceeds
  // gap 30, so two sessions form. The first runs from 09:00 to 09:00 plus tail 10, which is 09:10
  // rounded up to 09:15. The second starts at 09:31 rounded down to 09:30 and ends at 09:41
  // rounded up to 09:45. A break of exactly 30 joins instead.
  const std::vector<Case> cases = {
      {"the worked example",
       defaults,
       {"2026-03-10 09:40", "2026-03-10 10:15", "2026-03-10 11:45", "2026-03-10 14:30"},
       {"2026-03-10 09:00 – 2026-03-10 12:00", "2026-03-10 14:00 – 2026-03-10 14:45"}},
      {"one commit: lead, tail and rounding",
       defaults,
       {"2026-03-10 12:07"},
       {"2026-03-10 11:30 – 2026-03-10 12:30"}},
      {"a session goes on over midnight",
       defaults,
       {"2026-03-10 23:50", "2026-03-11 00:20"},
       {"2026-03-10 23:15 – 2026-03-11 00:00", "2026-03-11 00:00 – 2026-03-11 00:30"}},
      {"the tail stops at midnight", defaults, {"2026-03-10 23:58"}, {"2026-03-10 23:15 – 2026-03-11 00:00"}},
      {"tail 0 on a step boundary ends one step later",
       rulesOf(90, 0, 0, 0, 15),
       {"2026-03-10 10:00"},
       {"2026-03-10 10:00 – 2026-03-10 10:15"}},
      {"the minimum at 23:55 grows backwards",
       rulesOf(90, 0, 0, 30, 1),
       {"2026-03-10 23:55"},
       {"2026-03-10 23:30 – 2026-03-11 00:00"}},
      {"rounding 1 keeps whole minutes",
       rulesOf(90, 0, 0, 0, 1),
       {"2026-03-10 09:41:30"},
       {"2026-03-10 09:41 – 2026-03-10 09:42"}},
      {"a break longer than the gap opens a new session",
       rulesOf(30, 0, 10, 0, 15),
       {"2026-03-10 09:00", "2026-03-10 09:31"},
       {"2026-03-10 09:00 – 2026-03-10 09:15", "2026-03-10 09:30 – 2026-03-10 09:45"}},
      {"a group inside the previous session joins it",
       rulesOf(5, 0, 0, 60, 15),
       {"2026-03-10 23:00", "2026-03-10 23:10"},
       {"2026-03-10 23:00 – 2026-03-11 00:00"}},
      {"a gap of exactly the rule joins",
       rulesOf(30, 0, 0, 0, 15),
       {"2026-03-10 09:00", "2026-03-10 09:30"},
       {"2026-03-10 09:00 – 2026-03-10 09:45"}},
  };
  // Besides the spans, the commit counts of all sessions must add up to the input, so no commit is
  // lost or counted twice.
  for (const auto& c : cases) {
    const auto commits = commitsAt(c.commits);
    const auto sessions = buildSessions(commits, c.rules);
    EXPECT_THAT(spans(sessions), ElementsAreArray(c.sessions)) << c.name;
    std::size_t held = 0;
    for (const auto& session : sessions)
      held += session.commits.size();
    EXPECT_EQ(held, commits.size()) << c.name;
  }
}

TEST_F(GitSessions, SummerTimeChangeDaysCountRealTime)
{
  const SessionRules defaults;
  // 29 March 2026: 02:00 CET becomes 03:00 CEST. 01:40 and 03:10 are 30 minutes apart.
  const std::vector<GitCommit> spring = {{"a", *parseAuthorDate("2026-03-29T01:40:00+01:00"), "s"},
                                         {"b", *parseAuthorDate("2026-03-29T03:10:00+02:00"), "s"}};
  // In spring the wall clock skips 02:00–03:00, so a 90-minute jump on the clock is only 30 real
  // minutes and within the gap. The one session from 01:00+01:00 to 03:30+02:00 shows 2.5 hours on
  // the clock but lasts 90 real minutes.
  const auto springSessions = buildSessions(spring, defaults);
  ASSERT_EQ(springSessions.size(), 1u);
  EXPECT_EQ(springSessions[0].start, *parseAuthorDate("2026-03-29T01:00:00+01:00"));
  EXPECT_EQ(springSessions[0].end, *parseAuthorDate("2026-03-29T03:30:00+02:00"));
  EXPECT_EQ(springSessions[0].end - springSessions[0].start, 90 * minute);

  // 25 October 2026: 03:00 CEST becomes 02:00 CET; the day has 25 hours. 02:30 CEST and 02:10 CET
  // are 40 minutes apart, and a commit late that evening still ends at the next midnight.
  const std::vector<GitCommit> autumn = {{"c", *parseAuthorDate("2026-10-25T02:30:00+02:00"), "s"},
                                         {"d", *parseAuthorDate("2026-10-25T02:10:00+01:00"), "s"},
                                         {"e", *parseAuthorDate("2026-10-25T23:58:00+01:00"), "s"}};
  // 02:30+02:00 is 00:30 UTC and 02:10+01:00 is 01:10 UTC, so c and d are already in time order
  // and join. The late commit e forms the second session.
  const auto autumnSessions = buildSessions(autumn, defaults);
  ASSERT_EQ(autumnSessions.size(), 2u);
  // The session starts at 00:00 UTC and ends at 02:30+01:00, which is 01:30 UTC, so it lasts 90
  // real minutes even though the clock reads 02:00 to 02:30.
  EXPECT_EQ(autumnSessions[0].start, *parseAuthorDate("2026-10-25T02:00:00+02:00"));
  EXPECT_EQ(autumnSessions[0].end, *parseAuthorDate("2026-10-25T02:30:00+01:00"));
  EXPECT_EQ(autumnSessions[0].end - autumnSessions[0].start, 90 * minute);
  EXPECT_EQ(autumnSessions[1].end, localTime("2026-10-26 00:00"));
  EXPECT_EQ(localTime("2026-10-26 00:00") - localTime("2026-10-25 00:00"), 25 * hour);
}

TEST(GitAuthorDate, OnlyTheStrictFormCounts)
{
  // Results are milliseconds since the epoch. The offset is subtracted, so 01:00+01:00 and
  // 19:30-04:30 on the previous day both land on 0.
  EXPECT_EQ(parseAuthorDate("1970-01-01T00:00:00Z"), 0);
  EXPECT_EQ(parseAuthorDate("1970-01-01T01:00:00+01:00"), 0);
  EXPECT_EQ(parseAuthorDate("1969-12-31T19:30:00-04:30"), 0);
  // The leap day 2024-02-29 is accepted.
  EXPECT_EQ(parseAuthorDate("2024-02-29T12:00:00+00:00"), 1'709'208'000'000);
  // The rejected texts are: empty text, a date alone, a space instead of "T", a nonexistent 29
  // February, month 13, hour 24, minute 60, an offset without a colon, no offset, trailing text,
  // fractional seconds and a signed year.
  for (const char* bad : {"", "2025-03-01", "2025-03-01 09:40:00+01:00", "2025-02-29T09:40:00+01:00",
                          "2025-13-01T09:40:00+01:00", "2025-03-01T24:00:00+01:00", "2025-03-01T09:60:00Z",
                          "2025-03-01T09:40:00+0100", "2025-03-01T09:40:00", "2025-03-01T09:40:00+01:00x",
                          "2025-03-01T09:40:00.5Z", "+025-03-01T09:40:00Z"})
    EXPECT_FALSE(parseAuthorDate(bad)) << bad;
}

TEST(GitNote, SubjectsAreSummedUpWithinTwoHundredCharacters)
{
  // Each subject goes into a commit with the same sha and time 0, so only the subject text can
  // affect the note.
  const auto note = [](std::vector<std::string> subjects) {
    std::vector<GitCommit> commits;
    for (auto& subject : subjects)
      commits.push_back({"sha", 0, std::move(subject)});
    return summariseSubjects(commits, more);
  };
  const std::string a100(100, 'a');
  const std::string b97(97, 'b');
  // Subjects are trimmed, empty ones are dropped, and a repeat after trimming appears once. The
  // rest are joined with " · ", which counts as three code points.
  EXPECT_EQ(note({" Fix login ", "", "Fix login", "Add tests"}), "Fix login · Add tests");
  // 100 + 3 + 97 = 200 code points fit exactly.
  EXPECT_EQ(note({a100, b97}), a100 + " · " + b97) << "exactly 200 characters fit";
  // Keeping b97 would need a " (+1 more)" suffix and exceed 200. So both b97 and "c" are counted
  // in the suffix: 100 + 10 = 110.
  EXPECT_EQ(note({a100, b97, "c"}), a100 + " (+2 more)") << "the suffix counts toward the limit";

  const std::string longFirst(250, 'x');
  const std::string cut = note({longFirst, "two", "three"});
  // 189 x's, one "…" and the 10-code-point " (+2 more)" add up to exactly 200.
  EXPECT_EQ(cut, std::string(189, 'x') + "… (+2 more)");
  EXPECT_EQ(note({longFirst}), std::string(199, 'x') + "…");

  // The cut counts characters, so an emoji is never split.
  std::string emojis(180, 'e');
  for (int i = 0; i < 30; ++i)
    emojis += "😀";
  // 180 + 30 = 210 code points are too many. The result keeps 180 e's and 19 emoji, which is 199
  // code points, plus "…", which makes 200.
  const std::string cutEmoji = note({emojis});
  std::string expected(180, 'e');
  for (int i = 0; i < 19; ++i)
    expected += "😀";
  EXPECT_EQ(cutEmoji, expected + "…");
}

TEST(GitRules, StartsWithAndContainsIgnoreCase)
{
  struct Case {
    std::string pattern;
    std::string subject;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"^fix", "Fix the login", true},       {"^fix", "  FIX: crash", true},
      {"^fix", "Hotfix for login", false},   {"^ fix ", "fix it", true},
      {"review", "Code Review notes", true}, {"review", "reviewed", true},
      {"review", "Refactor", false},         {"Ärger", "kein ärger", true},
  };
  // A leading "^" means starts-with, with spaces trimmed from the subject and from the rest of the
  // pattern ("^ fix " matches "fix it"). Without "^" the pattern is a substring test. Both tests
  // ignore case, including "Ä" against "ä".
  for (const auto& c : cases)
    EXPECT_EQ(patternMatches(c.pattern, c.subject), c.matches) << c.pattern << " / " << c.subject;
}

TEST(GitHue, RunsOverTheCodePointsOfTheId)
{
  // The hue is folded as hue * 31 + code point, modulo 360, starting from 0. "ab" gives (3007 +
  // 98) % 360 = 225. "é" counts as the single code point 233, not as its two UTF-8 bytes.
  EXPECT_EQ(repositoryHue(""), 0);
  EXPECT_EQ(repositoryHue("a"), 97);
  EXPECT_EQ(repositoryHue("ab"), (97 * 31 + 98) % 360);
  EXPECT_EQ(repositoryHue("é"), 0xE9);
  int hue = 0;
  for (const char c : std::string("repo-12"))
    hue = (hue * 31 + c) % 360;
  EXPECT_EQ(repositoryHue("repo-12"), hue);
}

// ---- drafts

struct DraftFixture : testing::BerlinTime {
  // The path, name and projectId are all derived from the id. An empty authors list leaves the
  // repository without its own author list.
  GitRepository repository(const std::string& id, std::vector<std::string> authors = {})
  {
    GitRepository repo;
    repo.id = id;
    repo.path = "/src/" + id;
    repo.name = id;
    repo.projectId = "project-" + id;
    repo.authorEmails = std::move(authors);
    return repo;
  }

  static ReadCommit commit(std::string sha, const std::string& time, std::string subject = "work",
                           std::string email = "me@example.org")
  {
    const Time at = localTime(time);
    // The author date as git prints it, in the offset of that instant.
    const auto [date, clock] = localDateAndClockOf(at);
    // The offset is found by reading the local wall clock as if it were UTC and subtracting the
    // real instant. For 2026-03-10 09:40 in Berlin, 09:40Z minus 08:40Z is 60 minutes, which gives
    // "2026-03-10T09:40:00+01:00".
    const Time utcOfWallClock = *parseAuthorDate(dateText(date) + "T00:00:00Z") +
                                ((clock.hour * 60 + clock.minute) * 60 + clock.second) * 1000;
    const auto offset = (utcOfWallClock - at) / 60'000;
    char text[40];
    std::snprintf(text, sizeof text, "%sT%02d:%02d:%02d%c%02d:%02d", dateText(date).c_str(), clock.hour,
                  clock.minute, clock.second, offset < 0 ? '-' : '+', static_cast<int>(std::abs(offset) / 60),
                  static_cast<int>(std::abs(offset) % 60));
    return {std::move(sha), text, std::move(email), std::move(subject)};
  }

  std::vector<GitDraft> drafts(const std::vector<GitRepository>& repositories,
                               const std::vector<RepositoryRead>& reads, std::vector<TimeSpan> busy = {},
                               const ShaSet& decided = {})
  {
    // The busy spans stand for entries and the running timer; settings and the note suffix come
    // from the fixture.
    const BusyTimes times(std::move(busy));
    return computeDrafts({repositories, reads, times, decided, settings, more});
  }

  static std::vector<std::string> describe(const std::vector<GitDraft>& drafts)
  {
    std::vector<std::string> texts;
    for (const auto& draft : drafts) {
      std::string shas;
      for (const auto& sha : draft.shas)
        shas += (shas.empty() ? "" : ",") + sha;
      // substr(11) skips the "YYYY-MM-DD " part of localText, leaving "HH:MM". Every case here
      // lies on a single day, so the date is not needed.
      texts.push_back(draft.repositoryId + " " + localText(draft.start).substr(11) + "–" +
                      localText(draft.end).substr(11) + " [" + shas + "]" +
                      (draft.conflict ? " conflict" : ""));
    }
    return texts;
  }

  // Tests change this before calling drafts(), for example to set the global author list.
  GitSettings settings;
};

using GitDrafts = DraftFixture;

TEST_F(GitDrafts, EntriesAndTheRunningTimerAreCutOut)
{
  const std::vector repos = {repository("repo-a")};
  const std::vector<RepositoryRead> reads = {
      {"repo-a",
       {commit("c1", "2026-03-10 09:40"), commit("c2", "2026-03-10 10:15"),
        commit("c3", "2026-03-10 11:45")}}};
  // The three commits form one session, 09:00–12:00. Its id, project and note are checked at the
  // end of the test.
  EXPECT_THAT(describe(drafts(repos, reads)), ElementsAre("repo-a 09:00–12:00 [c1,c2,c3]"));
  // Cutting out 10:00–11:00 leaves two pieces. c2 at 10:15 lies inside the entry, so neither piece
  // holds it.
  EXPECT_THAT(
      describe(drafts(repos, reads, {{localTime("2026-03-10 10:00"), localTime("2026-03-10 11:00")}})),
      ElementsAre("repo-a 09:00–10:00 [c1]", "repo-a 11:00–12:00 [c3]"));
  // A piece without commits is dropped: only the part after the entry holds one.
  EXPECT_THAT(
      describe(drafts(repos, reads, {{localTime("2026-03-10 08:00"), localTime("2026-03-10 11:30")}})),
      ElementsAre("repo-a 11:30–12:00 [c3]"));
  // The running timer, from its start to now, counts as an entry.
  EXPECT_THAT(
      describe(drafts(repos, reads, {{localTime("2026-03-10 10:30"), localTime("2026-03-10 10:31")}})),
      ElementsAre("repo-a 09:00–10:30 [c1,c2]", "repo-a 10:31–12:00 [c3]"));
  const auto draft = drafts(repos, reads).front();
  // A draft id is "git:", then the repository id, then ":" and the first sha of the draft.
  EXPECT_EQ(draft.id, "git:repo-a:c1");
  EXPECT_EQ(draft.projectId, "project-repo-a");
  EXPECT_EQ(draft.note, "work");
}

TEST_F(GitDrafts, RepositoriesClonesAuthorsAndDecisions)
{
  settings.authorEmails = {"me@example.org"};
  const std::vector repos = {repository("repo-a"), repository("repo-b"),
                             repository("repo-c", {"alt@example.org"})};
  const std::vector<RepositoryRead> reads = {
      {"repo-a",
       {commit("a1", "2026-03-10 09:40"), commit("a2", "2026-03-10 14:00", "x", "Other@Example.org"),
        commit("shared", "2026-03-10 16:00"), commit("a1", "2026-03-10 09:40")}},
      {"repo-b",
       {commit("b1", "2026-03-10 09:50", "x", "ME@example.org"), commit("shared", "2026-03-10 16:00")}},
      {"repo-c",
       {commit("c1", "2026-03-10 18:00", "x", "alt@example.org"), commit("c2", "2026-03-10 19:00")}},
  };
  // Overlapping repositories conflict; a sha in two clones is proposed for the first; the global
  // author list applies where a repository has none of its own.
  EXPECT_THAT(describe(drafts(repos, reads)),
              ElementsAre("repo-a 09:00–10:00 [a1] conflict", "repo-b 09:15–10:00 [b1] conflict",
                          "repo-a 15:30–16:15 [shared]", "repo-c 17:30–18:15 [c1]"));
  // A decided sha is never proposed.
  EXPECT_THAT(describe(drafts(repos, reads, {}, {"a1", "b1"})),
              ElementsAre("repo-a 15:30–16:15 [shared]", "repo-c 17:30–18:15 [c1]"));
  // Commits without a readable time or sha are dropped.
  const std::vector<RepositoryRead> broken = {{"repo-a",
                                               {{"", "2026-03-10T09:40:00+01:00", "me@example.org", "s"},
                                                {"a9", "yesterday", "me@example.org", "s"}}}};
  // An empty sha and the unparsable time "yesterday" both drop their commit, so nothing remains to
  // propose.
  EXPECT_TRUE(drafts(repos, broken).empty());
}

TEST_F(GitDrafts, TheFirstMatchingRuleGivesTheActivity)
{
  auto repo = repository("repo-a");
  repo.activityId = "activity-default";
  // Rules are tried in order. "Hotfix crash" fails "^fix" and matches no other rule, so it falls
  // back to the repository's activity.
  repo.rules = {{"rule-1", "^fix", "activity-fix"}, {"rule-2", "review", "activity-review"}};
  const std::vector repos = {repo};
  const auto activityOf = [&](const std::string& subject) {
    const std::vector<RepositoryRead> reads = {{"repo-a", {commit("s1", "2026-03-10 09:40", subject)}}};
    return drafts(repos, reads).front().activityId;
  };
  EXPECT_EQ(activityOf("Fix crash on start"), "activity-fix");
  EXPECT_EQ(activityOf("Hotfix crash"), "activity-default");
  EXPECT_EQ(activityOf("Address Review comments"), "activity-review");
  EXPECT_EQ(activityOf("Write docs"), "activity-default");
  // With neither a matching rule nor a repository activity, the draft has no activity.
  repo.activityId.reset();
  const std::vector bare = {repo};
  const std::vector<RepositoryRead> reads = {{"repo-a", {commit("s1", "2026-03-10 09:40", "Write docs")}}};
  EXPECT_EQ(drafts(bare, reads).front().activityId, std::nullopt);
}

// ---- merge

GitDraft storedDraft(std::string id, std::string repo, Time start, Time end, std::vector<std::string> shas,
                     bool edited)
{
  // Only the id, repository, span, shas and edited flag are set; every other field keeps its
  // default.
  GitDraft draft;
  draft.id = std::move(id);
  draft.repositoryId = std::move(repo);
  draft.start = start;
  draft.end = end;
  draft.shas = std::move(shas);
  draft.edited = edited;
  return draft;
}

class GitMerge : public DraftFixture {};

TEST_F(GitMerge, ARebaseKeepsEditedDraftsAsStaleAndReplacesTheOthers)
{
  const Time nine = localTime("2026-03-10 09:00");
  const Time noon = localTime("2026-03-10 12:00");
  const Time two = localTime("2026-03-10 14:00");
  const std::vector<GitDraft> stored = {
      storedDraft("git:repo-a:old1", "repo-a", nine, noon, {"old1"}, true),
      storedDraft("git:repo-a:old2", "repo-a", two, two + hour, {"old2"}, false)};
  const std::vector<GitDraft> fresh = {
      storedDraft("git:repo-a:new1", "repo-a", nine, noon, {"new1"}, false),
      storedDraft("git:repo-a:new2", "repo-a", two, two + hour, {"new2"}, false)};
  const ReadScope scope{
      {localTime("2026-03-09 00:00"), localTime("2026-03-16 00:00")}, {"repo-a"}, {"new1", "new2"}};
  // old1 is edited, so it is kept but marked stale, because the read did not return old1. new1
  // covers the same span as old1 and gives way. The unedited old2 is replaced by new2.
  const auto merged = mergeDrafts(stored, fresh, scope);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].id, "git:repo-a:old1");
  EXPECT_TRUE(merged[0].stale);
  EXPECT_TRUE(merged[0].edited);
  EXPECT_EQ(merged[1].id, "git:repo-a:new2");
  EXPECT_FALSE(merged[1].edited);

  // Read again with the edited draft's commit returned: it stays, no longer stale.
  const ReadScope again{scope.range, {"repo-a"}, {"old1", "new2"}};
  // Once the read returns old1, the kept draft loses its stale mark.
  const auto reread = mergeDrafts(merged, fresh, again);
  EXPECT_FALSE(reread[0].stale);
}

TEST_F(GitMerge, OnlyReadRepositoriesInTheRangeAreAffected)
{
  const Time nine = localTime("2026-03-10 09:00");
  const Time nextWeek = localTime("2026-03-17 09:00");
  const std::vector<GitDraft> stored = {
      storedDraft("git:repo-b:b1", "repo-b", nine, nine + hour, {"b1"}, false),
      storedDraft("git:repo-a:a0", "repo-a", nextWeek, nextWeek + hour, {"a0"}, false),
      storedDraft("git:repo-a:a1", "repo-a", nine, nine + hour, {"a1"}, false)};
  // repo-b failed to read: its draft stays as it was, and now conflicts with repo-a's fresh one.
  const std::vector<GitDraft> fresh = {
      storedDraft("git:repo-a:a2", "repo-a", nine, nine + hour, {"a2"}, false)};
  const ReadScope scope{{localTime("2026-03-09 00:00"), localTime("2026-03-16 00:00")}, {"repo-a"}, {"a2"}};
  // Only repo-a drafts inside 9–16 March are replaced, so a1 gives way to a2. The a0 draft of the
  // next week and repo-b's draft, outside the scope, pass through unchanged. a2 and b1 share
  // 09:00–10:00, so both are flagged as conflicts.
  const auto merged = mergeDrafts(stored, fresh, scope);
  EXPECT_THAT(describe(merged), ElementsAre("repo-a 09:00–10:00 [a2] conflict",
                                            "repo-b 09:00–10:00 [b1] conflict", "repo-a 09:00–10:00 [a0]"));
}

TEST_F(GitMerge, FreshDraftsGiveWayToKeptOnes)
{
  const Time nine = localTime("2026-03-10 09:00");
  const std::vector<GitDraft> stored = {
      storedDraft("git:repo-a:a1", "repo-a", nine, nine + hour, {"a1", "a2"}, true)};
  const std::vector<GitDraft> fresh = {
      storedDraft("git:repo-a:a1", "repo-a", nine, nine + 2 * hour, {"a1"}, false),            // same id
      storedDraft("git:repo-a:a2", "repo-a", nine + 5 * hour, nine + 6 * hour, {"a2"}, false), // shared sha
      storedDraft("git:repo-a:a3", "repo-a", nine + 30 * minute, nine + 3 * hour, {"a3"}, false), // overlaps
      storedDraft("git:repo-b:b1", "repo-b", nine + 8 * hour, nine + 9 * hour, {"b1"}, false)};
  const ReadScope scope{{localTime("2026-03-09 00:00"), localTime("2026-03-16 00:00")},
                        {"repo-a", "repo-b"},
                        {"a1", "a2", "a3", "b1"}};
  // Fresh drafts are dropped when they share the kept draft's id, when they hold a sha it already
  // holds (a2), or when they overlap it. Only repo-b's b1 survives, and the kept draft keeps its
  // one-hour end.
  const auto merged = mergeDrafts(stored, fresh, scope);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].id, "git:repo-a:a1");
  EXPECT_EQ(merged[0].end, nine + hour);
  EXPECT_EQ(merged[1].id, "git:repo-b:b1");
}

} // namespace
} // namespace tallyhour::git_activity
