/*
 * Turns each repository's read commits into proposed time entries. computeDrafts filters the
 * commits of each repository, groups them into sessions on local days with buildSessions, and cuts
 * the sessions around busy time with cutOut. Each resulting piece gets an activity, a note
 * summarising its subjects and a conflict mark; mergeDrafts then folds such fresh drafts into the
 * stored list. A ShaSet shared across the repositories of one computation keeps any commit from
 * being proposed twice. Both outputs are sorted by start and id before markConflicts, which
 * depends on that order.
 */
#include "plugins/git-activity/git_proposals.hpp"

#include "core/base/text.hpp"
#include "core/calendar/local_date.hpp"
#include "core/i18n/i18n.hpp"

#include <algorithm>
#include <iterator>
#include <unordered_map>

namespace tallyhour::git_activity {
namespace {

// One minute in milliseconds, the unit that Time counts in.
constexpr Time minuteMs = 60'000;

// Reads count decimal digits starting at position at, and any non-digit gives nothing. The text is
// indexed without bounds checks, so the caller must check its length first.
std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t count)
{
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(int year, int month, int day)
{
  // Counting years from March puts February, with its leap day, at the end of the year; a January
  // date therefore counts as month index 10 of the previous year.
  year -= month <= 2 ? 1 : 0;
  // Floor division for negative years, so year −1 falls in era −1 and not in era 0.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<std::int64_t>(year - era * 400);
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // Trace for 1970-01-01: era 4, yearOfEra 369, dayOfYear (153·10+2)/5 = 306, dayOfEra 134685 + 92
  // − 3 + 306 = 135080, and 4·146097 + 135080 − 719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

// The leap rule gives February 29 days in 2024 and 2000 but 28 in 1900.
int daysInMonth(int year, int month)
{
  static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[static_cast<std::size_t>(month - 1)];
}

// The spans are half-open, so spans that only touch, such as [0, 10) and [10, 20), do not overlap.
bool overlapsSpan(Time start, Time end, Time otherStart, Time otherEnd)
{
  return start < otherEnd && otherStart < end;
}

// Addresses are nearly always ASCII, which needs no locale's rules.
std::string lowerEmail(std::string_view email)
{
  // Non-ASCII addresses go through lowerGerman; in ASCII ones only A–Z are shifted and every other
  // byte stays as it is.
  if (!isAscii(email))
    return lowerGerman(email);
  std::string lower(email);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string lowerTrimmed(std::string_view text)
{
  return lowerGerman(trim(text));
}

// Counts UTF-8 code points by skipping continuation bytes of the form 10xxxxxx; the separator " ·
// " is four bytes but three characters.
std::size_t characterCount(std::string_view text)
{
  return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return (c & 0xC0) != 0x80; }));
}

// The leading space separates the suffix from the note it follows.
std::string moreSuffix(std::string_view moreTemplate, std::size_t count)
{
  return " " + replacePlaceholders(moreTemplate, {{"count", std::to_string(count)}});
}

// The commits of one repository that may be proposed, sorted by time, then sha; their shas join
// `used`, so a clone read later proposes none of them again.
std::vector<GitCommit> filterCommits(const RepositoryRead& read, const GitRepository& repository,
                                     const DraftInputs& inputs, ShaSet& used)
{
  // A repository's own author list, when it is not empty, replaces the global one; if both are
  // empty, every author is admitted.
  const auto& authors =
      repository.authorEmails.empty() ? inputs.settings.authorEmails : repository.authorEmails;
  std::vector<GitCommit> commits;
  ShaSet seen;
  for (const auto& commit : read.commits) {
    const auto time = parseAuthorDate(commit.authorDate);
    // A commit is skipped for an empty sha, an unparsable date, a sha repeated within this read, a
    // sha already decided, or a sha taken by an earlier repository in this computation.
    if (commit.sha.empty() || !time || seen.contains(commit.sha) || inputs.decided.contains(commit.sha) ||
        used.contains(commit.sha))
      continue;
    // The sha enters seen before the author check, so commits by other authors are marked used as
    // well, and a later clone of the repository cannot propose them either.
    seen.insert(commit.sha);
    if (!authors.empty() && std::ranges::find(authors, lowerEmail(commit.authorEmail)) == authors.end())
      continue;
    commits.push_back({commit.sha, *time, commit.subject});
  }
  used.insert(seen.begin(), seen.end());
  // Sorting by time, with the sha breaking ties, gives the order buildSessions expects.
  std::ranges::sort(commits, [](const GitCommit& a, const GitCommit& b) {
    return a.time != b.time ? a.time < b.time : a.sha < b.sha;
  });
  return commits;
}

// The first rule in list order whose pattern matches any commit of the piece wins; when no rule
// matches, the repository's own activity is used.
std::optional<std::string> activityFor(const GitRepository& repository, std::span<const GitCommit> commits)
{
  for (const auto& rule : repository.rules) {
    if (std::ranges::any_of(
            commits, [&](const GitCommit& commit) { return patternMatches(rule.pattern, commit.subject); }))
      return rule.activityId;
  }
  return repository.activityId;
}

// The session minus the busy spans, each piece with the commits inside it; pieces without any are
// left out.
std::vector<Session> cutOut(const Session& session, const BusyTimes& busy)
{
  // Each busy span splits every piece it overlaps into the parts before and after it. For example,
  // a session [9:00, 12:00) with a busy span [10:00, 11:00) leaves [9:00, 10:00) and [11:00,
  // 12:00).
  std::vector<TimeSpan> pieces = {{session.start, session.end}};
  for (const auto& taken : busy.overlapping(session.start, session.end)) {
    std::vector<TimeSpan> rest;
    for (const auto& piece : pieces) {
      if (!overlapsSpan(piece.start, piece.end, taken.start, taken.end)) {
        rest.push_back(piece);
        continue;
      }
      if (piece.start < taken.start)
        rest.push_back({piece.start, taken.start});
      if (taken.end < piece.end)
        rest.push_back({taken.end, piece.end});
    }
    pieces = std::move(rest);
  }
  std::vector<Session> kept;
  // Commits are assigned with a half-open test, so a commit that lies inside a busy span belongs
  // to no piece.
  for (const auto& piece : pieces) {
    Session part{piece.start, piece.end, {}};
    for (const auto& commit : session.commits) {
      if (commit.time >= piece.start && commit.time < piece.end)
        part.commits.push_back(commit);
    }
    if (!part.commits.empty())
      kept.push_back(std::move(part));
  }
  return kept;
}

// The local day of instants that mostly fall on the same few days: the C library's conversions are
// asked once per day instead of once per commit.
class LocalDays {
public:
  // Holds a local date with the instants of its midnight and of the next midnight; end − start
  // differs from 24 hours on a day when the clock changes.
  struct Day {
    LocalDate date;
    Time start;
    Time end;
  };

  // Returns a reference to the single cached day, which is replaced when the instant lies outside
  // [start, end). Callers copy it before the next call, and sorted instants hit the cache for all
  // the commits of one day.
  const Day& of(Time instant)
  {
    if (!known_ || instant < day_.start || instant >= day_.end) {
      const LocalDate date = localDateOf(instant);
      day_ = {date, localMidnight(date), localMidnight(addDays(date, 1))};
      known_ = true;
    }
    return day_;
  }

private:
  bool known_ = false;
  Day day_{};
};

} // namespace

std::optional<Time> parseAuthorDate(std::string_view text)
{
  // YYYY-MM-DDTHH:MM:SS followed by Z or ±HH:MM.
  if (text.size() != 20 && text.size() != 25)
    return std::nullopt;
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  const auto year = digitsAt(text, 0, 4);
  const auto month = digitsAt(text, 5, 2);
  const auto day = digitsAt(text, 8, 2);
  const auto hour = digitsAt(text, 11, 2);
  const auto minute = digitsAt(text, 14, 2);
  const auto second = digitsAt(text, 17, 2);
  // Each day is checked against its own month, so 2023-02-29 and 2025-04-31 give nothing; seconds
  // run only up to 59.
  if (!year || !month || !day || !hour || !minute || !second || *month < 1 || *month > 12 || *day < 1 ||
      *day > daysInMonth(*year, *month) || *hour > 23 || *minute > 59 || *second > 59)
    return std::nullopt;
  int offsetMinutes = 0;
  if (text.size() == 20) {
    if (text[19] != 'Z')
      return std::nullopt;
  } else {
    const auto offsetHours = digitsAt(text, 20, 2);
    const auto offsetRest = digitsAt(text, 23, 2);
    if ((text[19] != '+' && text[19] != '-') || text[22] != ':' || !offsetHours || !offsetRest ||
        *offsetHours > 23 || *offsetRest > 59)
      return std::nullopt;
    // "2025-03-01T09:40:00+01:00" gives +60 minutes here, and subtracting 3600 seconds below
    // yields 08:40:00 UTC.
    offsetMinutes = (*offsetHours * 60 + *offsetRest) * (text[19] == '-' ? -1 : 1);
  }
  const std::int64_t seconds = daysFromCivil(*year, *month, *day) * 86'400 + *hour * 3'600 + *minute * 60 +
                               *second - static_cast<std::int64_t>(offsetMinutes) * 60;
  // The result is in milliseconds since the epoch and is negative for instants before 1970.
  return seconds * 1000;
}

// floorTo(25, 10) = 20, and floorTo(−5, 10) = −10, because a negative remainder is moved up by one
// step before it is subtracted. step must not be zero.
Time floorTo(Time time, Time step)
{
  const Time rest = time % step;
  return time - (rest < 0 ? rest + step : rest);
}

// ceilTo(20, 10) = 20 and ceilTo(25, 10) = 30.
Time ceilTo(Time time, Time step)
{
  const Time down = floorTo(time, step);
  return down == time ? time : down + step;
}

// With a gap of 30, lead 15, tail 15, rounding 15 and minimum 30 minutes, commits at 9:05 and 9:20
// form one group. The start 8:50 floors to 8:45 and the end 9:35 ceils to 9:45, giving [8:45,
// 9:45).
std::vector<Session> buildSessions(std::span<const GitCommit> commits, const SessionRules& rules)
{
  const Time gap = rules.sessionGapMinutes * minuteMs;
  const Time lead = rules.leadMinutes * minuteMs;
  const Time tail = rules.tailMinutes * minuteMs;
  const Time minimum = rules.minimumMinutes * minuteMs;
  const Time step = rules.roundingMinutes * minuteMs;

  std::vector<Session> sessions;
  LocalDays days;
  std::size_t at = 0;
  while (at < commits.size()) {
    // The group: commits at most a gap apart on one local day.
    const auto [day, dayStart, dayEnd] = days.of(commits[at].time);
    std::size_t until = at + 1;
    while (until < commits.size() && commits[until].time - commits[until - 1].time <= gap &&
           commits[until].time < dayEnd)
      ++until;
    const std::span<const GitCommit> group = commits.subspan(at, until - at);
    at = until;

    const Time first = group.front().time;
    const Time last = group.back().time;
    Session* previous = sessions.empty() ? nullptr : &sessions.back();

    // The previous session's last commit lies on the day before when it is before this day's start
    // but no more than a gap earlier than its first commit, which a day's length always exceeds.
    Time start = 0;
    if (previous && previous->commits.back().time < dayStart &&
        first - previous->commits.back().time <= gap) {
      // The previous session is stretched to midnight and this one starts there, so the two join
      // across the day boundary.
      previous->end = dayStart;
      start = dayStart;
    } else {
      start = floorTo(first - lead, step);
    }
    Time end = ceilTo(last + tail, step);
    // With tail 0 and the last commit on a step boundary, ceilTo returns the commit time itself;
    // adding a step keeps that commit inside the half-open session.
    if (end <= last)
      end = last + step;
    start = std::max(start, dayStart);
    end = std::min(end, dayEnd);
    // The span is clamped to the day first, then widened to the minimum inside that day. For
    // example, with a minimum of 30 minutes, [23:50, 24:00) has its end capped at 24:00 and its
    // start moved back to 23:30.
    if (end - start < minimum) {
      end = std::min(dayEnd, start + minimum);
      start = std::max(dayStart, end - minimum);
    }
    // The session never overlaps the previous one and starts at the earliest where that one ends.
    if (previous && start < previous->end)
      start = previous->end;
    // Commits still inside the previous session's time belong to it, so every session holds the
    // commits its time covers; a group left without any joins the previous session.
    auto firstOwn = group.begin();
    if (previous) {
      firstOwn = std::ranges::find_if(group, [&](const GitCommit& commit) { return commit.time >= start; });
      // When the previous session absorbs the group, previous->end grows to this end if it is
      // later, so the absorbed commits stay inside its time.
      if (start >= end || firstOwn == group.end()) {
        previous->end = std::max(previous->end, end);
        previous->commits.insert(previous->commits.end(), group.begin(), group.end());
        continue;
      }
      previous->commits.insert(previous->commits.end(), group.begin(), firstOwn);
    }
    // The new session takes the commits from the first one at or after its start, so sessions stay
    // in time order without overlapping.
    sessions.push_back({start, end, {firstOwn, group.end()}});
  }
  return sessions;
}

// The pattern "^fix" matches "  Fix login" but not "hotfix", while "fix" matches both. A pattern
// that trims to empty, or one that is only ^, matches nothing.
bool patternMatches(std::string_view pattern, std::string_view subject)
{
  const std::string text = lowerTrimmed(subject);
  if (pattern.starts_with('^')) {
    const std::string wanted = lowerTrimmed(pattern.substr(1));
    return !wanted.empty() && text.starts_with(wanted);
  }
  const std::string wanted = lowerTrimmed(pattern);
  return !wanted.empty() && text.find(wanted) != std::string::npos;
}

std::string summariseSubjects(std::span<const GitCommit> commits, std::string_view moreTemplate)
{
  std::vector<std::string> subjects;
  for (const auto& commit : commits) {
    std::string subject = trim(commit.subject);
    // Duplicates are found by linear search after trimming, and the subjects keep the order in
    // which they first appear.
    if (!subject.empty() && std::ranges::find(subjects, subject) == subjects.end())
      subjects.push_back(std::move(subject));
  }
  if (subjects.empty())
    return {};
  static constexpr std::string_view separator = " · ";
  const std::size_t separatorLength = characterCount(separator);

  std::string note;
  std::size_t length = 0;
  for (std::size_t i = 0; i < subjects.size(); ++i) {
    const std::size_t left = subjects.size() - i - 1;
    const std::size_t suffixLength = left > 0 ? characterCount(moreSuffix(moreTemplate, left)) : 0;
    const std::size_t added = (i > 0 ? separatorLength : 0) + characterCount(subjects[i]);
    // Each step reserves room for the suffix that counts the subjects after it, so when a later
    // subject does not fit, the suffix returned below already fits within maxNoteLength.
    if (length + added + suffixLength <= maxNoteLength) {
      if (i > 0)
        note += separator;
      note += subjects[i];
      length += added;
      continue;
    }
    if (i == 0) {
      // Not even the first subject fits: it is cut, and the suffix counts all the others.
      const std::size_t others = subjects.size() - 1;
      const std::string suffix = others > 0 ? moreSuffix(moreTemplate, others) : std::string();
      // One character is kept for the ellipsis, and at least one character of the subject remains
      // even when the suffix alone fills the room.
      const std::size_t room = maxNoteLength - std::min(maxNoteLength, characterCount(suffix) + 1);
      return firstCharacters(subjects[0], std::max<std::size_t>(room, 1)) + "…" + suffix;
    }
    // For five subjects of which two fit, the result is those two joined by the separator,
    // followed by the suffix with count 3.
    return note + moreSuffix(moreTemplate, subjects.size() - i);
  }
  return note;
}

// For "ab" the hue goes to 97 and then to (97·31 + 98) % 360 = 225; because every term is
// non-negative, the result is always in [0, 360).
int repositoryHue(std::string_view repositoryId)
{
  int hue = 0;
  for (std::size_t at = 0; at < repositoryId.size();) {
    // Decodes one UTF-8 code point; a stray byte counts as itself.
    const auto lead = static_cast<unsigned char>(repositoryId[at]);
    // Lead bytes from 0xC0, 0xE0 and 0xF0 upward start 2-, 3- and 4-byte sequences. A sequence cut
    // off by the end of the string falls back to one byte.
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (at + length > repositoryId.size())
      length = 1;
    // 0x7F >> length keeps the payload bits of the lead byte: 0x1F for 2 bytes, 0x0F for 3 and
    // 0x07 for 4.
    std::uint32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
      codePoint = (codePoint << 6) | (static_cast<unsigned char>(repositoryId[at + i]) & 0x3F);
    hue = static_cast<int>((static_cast<std::int64_t>(hue) * 31 + codePoint) % 360);
    at += length;
  }
  return hue;
}

// Empty or reversed spans are dropped and the rest sorted by start; longest_ bounds how far before
// a query a span may start and still reach into it.
BusyTimes::BusyTimes(std::vector<TimeSpan> spans) : spans_(std::move(spans))
{
  std::erase_if(spans_, [](const TimeSpan& span) { return span.end <= span.start; });
  std::ranges::sort(spans_, {}, &TimeSpan::start);
  for (const auto& span : spans_)
    longest_ = std::max(longest_, span.end - span.start);
}

std::vector<TimeSpan> BusyTimes::overlapping(Time start, Time end) const
{
  std::vector<TimeSpan> found;
  // No span that starts a longest span's length before `start` or earlier can reach into it.
  auto at = std::ranges::lower_bound(spans_, start - longest_, {}, &TimeSpan::start);
  // With longest_ 60 and the query [100, 130), the scan starts at the first span starting at 40 or
  // later and stops at the first span starting at 130 or later.
  for (; at != spans_.end() && at->start < end; ++at) {
    if (at->end > start)
      found.push_back(*at);
  }
  return found;
}

bool BusyTimes::overlaps(Time start, Time end) const
{
  // Uses the same scan as overlapping() but stops at the first hit.
  auto at = std::ranges::lower_bound(spans_, start - longest_, {}, &TimeSpan::start);
  for (; at != spans_.end() && at->start < end; ++at) {
    if (at->end > start)
      return true;
  }
  return false;
}

// The id breaks ties between equal starts, so the order is total and the same on every run.
void sortDrafts(std::vector<GitDraft>& drafts)
{
  std::ranges::sort(drafts, [](const GitDraft& a, const GitDraft& b) {
    return a.start != b.start ? a.start < b.start : a.id < b.id;
  });
}

// The flags are reset first, so a draft whose overlapping partner moved away loses its mark. The
// inner loop stops at the first later draft that starts at or after drafts[i].end, which relies on
// the sort by start. Overlapping drafts of the same repository are not marked.
void markConflicts(std::vector<GitDraft>& drafts)
{
  for (auto& draft : drafts)
    draft.conflict = false;
  for (std::size_t i = 0; i < drafts.size(); ++i) {
    for (std::size_t j = i + 1; j < drafts.size() && drafts[j].start < drafts[i].end; ++j) {
      if (drafts[j].repositoryId != drafts[i].repositoryId) {
        drafts[i].conflict = true;
        drafts[j].conflict = true;
      }
    }
  }
}

std::vector<GitDraft> computeDrafts(const DraftInputs& inputs)
{
  // Drafts are made repository by repository in list order, which decides which repository gets a
  // sha shared with a clone. A repository without a read is skipped, and emplace ignores a second
  // read with the same id.
  std::unordered_map<std::string_view, const RepositoryRead*> readById;
  for (const auto& read : inputs.reads)
    readById.emplace(read.repositoryId, &read);
  std::vector<GitDraft> drafts;
  ShaSet used;
  for (const auto& repository : inputs.repositories) {
    const auto read = readById.find(repository.id);
    if (read == readById.end())
      continue;
    const auto commits = filterCommits(*read->second, repository, inputs, used);
    for (const auto& session : buildSessions(commits, inputs.settings.rules)) {
      for (auto& piece : cutOut(session, inputs.busy)) {
        GitDraft draft;
        // The id is built from the repository and the first commit of the piece, so reading the
        // same commits again yields the same id.
        draft.id = "git:" + repository.id + ":" + piece.commits.front().sha;
        draft.repositoryId = repository.id;
        draft.projectId = repository.projectId;
        draft.activityId = activityFor(repository, piece.commits);
        draft.start = piece.start;
        draft.end = piece.end;
        draft.note = summariseSubjects(piece.commits, inputs.moreTemplate);
        for (const auto& commit : piece.commits)
          draft.shas.push_back(commit.sha);
        draft.commits = std::move(piece.commits);
        drafts.push_back(std::move(draft));
      }
    }
  }
  // markConflicts needs the drafts sorted by start, so the sort must come first.
  sortDrafts(drafts);
  markConflicts(drafts);
  return drafts;
}

std::vector<GitDraft> mergeDrafts(std::vector<GitDraft> stored, std::vector<GitDraft> fresh,
                                  const ReadScope& scope)
{
  std::vector<GitDraft> kept;
  for (auto& draft : stored) {
    // Unaffected drafts are kept unchanged. Affected drafts that were not edited are dropped here
    // and may come back among the fresh ones.
    const bool affected = scope.repositoryIds.contains(draft.repositoryId) &&
                          overlapsSpan(draft.start, draft.end, scope.range.start, scope.range.end);
    if (!affected) {
      kept.push_back(std::move(draft));
    } else if (draft.edited) {
      // An affected edited draft keeps its times and note but becomes stale when any of its shas
      // is missing from the returned shas.
      draft.stale = std::ranges::any_of(
          draft.shas, [&](const std::string& sha) { return !scope.returnedShas.contains(sha); });
      kept.push_back(std::move(draft));
    }
  }
  std::unordered_set<std::string> keptIds;
  ShaSet keptShas;
  std::vector<const GitDraft*> keptEdited;
  for (const auto& draft : kept) {
    keptIds.insert(draft.id);
    keptShas.insert(draft.shas.begin(), draft.shas.end());
    if (draft.edited)
      keptEdited.push_back(&draft);
  }
  std::vector<GitDraft> added;
  for (auto& draft : fresh) {
    // A fresh draft is dropped when a kept draft has the same id or shares any of its shas, or
    // when an edited draft of the same repository overlaps it, so a user's edit is not doubled by
    // a new proposal.
    const bool collides =
        keptIds.contains(draft.id) ||
        std::ranges::any_of(draft.shas, [&](const std::string& sha) { return keptShas.contains(sha); }) ||
        std::ranges::any_of(keptEdited, [&](const GitDraft* other) {
          return other->repositoryId == draft.repositoryId &&
                 overlapsSpan(other->start, other->end, draft.start, draft.end);
        });
    if (collides)
      continue;
    // Fresh drafts are added as neither edited nor stale.
    draft.edited = false;
    draft.stale = false;
    added.push_back(std::move(draft));
  }
  std::ranges::move(added, std::back_inserter(kept));
  sortDrafts(kept);
  markConflicts(kept);
  return kept;
}

} // namespace tallyhour::git_activity
