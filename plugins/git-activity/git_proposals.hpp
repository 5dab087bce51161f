#pragma once

// From commits to proposed entries: the commit filter, the sessions, the drafts cut around the
// time already booked, the activity rules, the note, the conflicts between repositories, and the
// merge of a read's drafts into the stored ones. Pure functions over the records; the local time zone
// decides the days.

#include "plugins/git-activity/git_records.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tallyhour::git_activity {

// A commit as the reader returns it.
struct ReadCommit {
  std::string sha;
  std::string authorDate;
  std::string authorEmail;
  std::string subject;
};

// The answer of one repository that was read successfully.
struct RepositoryRead {
  std::string repositoryId;
  std::vector<ReadCommit> commits;
};

struct TimeSpan {
  Time start = 0;
  Time end = 0;
};

struct Session {
  Time start = 0;
  Time end = 0;
  std::vector<GitCommit> commits;
};

using ShaSet = std::unordered_set<std::string>;

// An author date in the strict form git prints (`2025-03-01T09:40:00+01:00`, or `Z` for UTC) as
// milliseconds; anything else, or a day or time that does not exist, gives nothing.
std::optional<Time> parseAuthorDate(std::string_view text);

// Rounding to a multiple of `step` counted from the epoch.
Time floorTo(Time time, Time step);
Time ceilTo(Time time, Time step);

// The sessions of one repository's filtered commits (sorted by time, then sha).
std::vector<Session> buildSessions(std::span<const GitCommit> commits, const SessionRules& rules);

// Whether a rule's pattern matches a subject: `^text` when it starts with the text, any other
// pattern when it contains it, both trimmed and without regard to case.
bool patternMatches(std::string_view pattern, std::string_view subject);

// The distinct non-empty subjects joined by " · ", at most 200 characters; `moreTemplate` is the
// suffix for the subjects left out, with `{count}`.
std::string summariseSubjects(std::span<const GitCommit> commits, std::string_view moreTemplate);

// The hue of a repository's items, from its id.
int repositoryHue(std::string_view repositoryId);

// Time already taken: the entries and the running timer, sorted by start for the cutting.
class BusyTimes {
public:
  explicit BusyTimes(std::vector<TimeSpan> spans);
  // The spans that overlap [start, end), in order of start.
  std::vector<TimeSpan> overlapping(Time start, Time end) const;
  bool overlaps(Time start, Time end) const;

private:
  std::vector<TimeSpan> spans_;
  Time longest_ = 0;
};

struct DraftInputs {
  // Every repository in list order; only those in `reads` are proposed from.
  std::span<const GitRepository> repositories;
  std::span<const RepositoryRead> reads;
  const BusyTimes& busy;
  const ShaSet& decided;
  const GitSettings& settings;
  std::string_view moreTemplate;
};

// The fresh drafts of a read, sorted by start, then id, with their conflicts.
std::vector<GitDraft> computeDrafts(const DraftInputs& inputs);

// Marks the drafts that overlap a draft of another repository; the list must be sorted by start.
void markConflicts(std::vector<GitDraft>& drafts);
void sortDrafts(std::vector<GitDraft>& drafts);

// What a finished read tells the merge.
struct ReadScope {
  TimeSpan range;
  // The repositories read successfully and every sha they returned.
  std::unordered_set<std::string> repositoryIds;
  ShaSet returnedShas;
};

// The stored drafts with a read's fresh ones merged in: drafts outside the read stay; affected
// edited ones stay (stale when a sha of theirs was not returned); affected unedited ones give way to
// the fresh ones, which are added unless they collide with a kept draft.
std::vector<GitDraft> mergeDrafts(std::vector<GitDraft> stored, std::vector<GitDraft> fresh,
                                  const ReadScope& scope);

} // namespace tallyhour::git_activity
