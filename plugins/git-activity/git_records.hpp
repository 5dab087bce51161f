#pragma once

// The git activity plugin's records as it keeps them: the settings, the repositories, the drafts
// (proposed entries) and the decisions on commits. Everything read is normalised, so any stored JSON
// gives valid records, and normalising what was written changes nothing.

#include "core/json/json.hpp"
#include "core/model/model.hpp"

#include <array>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour::git_activity {

inline constexpr std::string_view pluginId = "tallyhour.git-activity";
inline constexpr std::string_view repositoriesCollection = "repositories";
inline constexpr std::string_view draftsCollection = "drafts";
inline constexpr std::string_view decisionsCollection = "decisions";

inline constexpr std::size_t maxAuthorEmails = 20;
inline constexpr std::size_t maxEmailLength = 254;
inline constexpr std::size_t maxRulesPerRepository = 50;
inline constexpr std::size_t maxPatternLength = 100;
inline constexpr std::size_t maxNoteLength = 200;
inline constexpr std::size_t maxEditedNoteLength = 1000;

// One session rule: its name in the settings, its default, its allowed range and the values the
// settings offer.
struct RuleLimits {
  std::string_view name;
  int defaultValue;
  int min;
  int max;
  std::vector<int> choices;
};
const std::array<RuleLimits, 5>& ruleLimits();

// The session rules in minutes.
struct SessionRules {
  int sessionGapMinutes = 90;
  int leadMinutes = 30;
  int tailMinutes = 10;
  int minimumMinutes = 15;
  int roundingMinutes = 15;

  bool operator==(const SessionRules&) const = default;
};

struct GitSettings {
  SessionRules rules;
  std::vector<std::string> authorEmails;
  bool showInTracking = true;
  std::vector<std::string> hiddenRepositoryIds;

  bool operator==(const GitSettings&) const = default;
};

// Books commits whose subject matches `pattern` to `activityId`. A pattern starting with `^`
// matches subjects that start with the rest; any other one subjects that contain it.
struct ActivityRule {
  std::string id;
  std::string pattern;
  std::optional<std::string> activityId;

  bool operator==(const ActivityRule&) const = default;
};

struct GitRepository {
  std::string id;
  std::string path;
  std::string name;
  std::optional<std::string> projectId;
  std::optional<std::string> activityId;
  // When not empty, these replace the global author list in this repository.
  std::vector<std::string> authorEmails;
  bool enabled = true;
  std::vector<ActivityRule> rules;

  bool operator==(const GitRepository&) const = default;
};

struct GitCommit {
  std::string sha;
  Time time = 0;
  std::string subject;

  bool operator==(const GitCommit&) const = default;
};

struct GitDraft {
  std::string id; // "git:" repository id ":" sha of the first commit
  std::string repositoryId;
  std::optional<std::string> projectId;
  std::optional<std::string> activityId;
  Time start = 0;
  Time end = 0;
  std::string note;
  std::vector<std::string> shas;
  std::vector<GitCommit> commits;
  bool conflict = false; // stored as `status`: `conflict` or `open`
  bool edited = false;
  bool stale = false;

  bool operator==(const GitDraft&) const = default;
};

struct GitDecision {
  std::string sha;       // also the record's id
  bool approved = false; // stored as `status`: `approved` or `rejected`
  std::optional<std::string> entryId;
  std::string repositoryId;
  Time decidedAt = 0;

  bool operator==(const GitDecision&) const = default;
};

// A rule value kept when it is an integer in range, else the default.
SessionRules normaliseRules(const Json& value);
// The choices offered for a rule: its fixed ones plus the stored value when that is allowed.
std::vector<int> ruleChoices(const RuleLimits& limits, int stored);
int ruleValue(const SessionRules& rules, std::string_view name);
void setRuleValue(SessionRules& rules, std::string_view name, int value);

// Trimmed, lower-cased addresses with an at sign, at most 254 characters, without repeats, at most
// 20. Takes a list or a text split at blanks and commas.
std::vector<std::string> normaliseEmails(const Json& value);

GitSettings normaliseSettings(const Json& value);
Json toJson(const GitSettings& settings);

// The last segment of a path split at `/` or `\`.
std::string lastPathSegment(std::string_view path);
// The pattern as stored: trimmed, cut to 100 characters; empty when nothing but an optional `^`
// remains (such a rule is dropped).
std::string normalisePattern(std::string_view pattern);

// A record without a usable id or path gives nothing; so do later records with an id or path taken
// already.
std::vector<GitRepository> normaliseRepositories(const Json& records);
std::optional<GitRepository> normaliseRepository(const Json& record);
Json toJson(const GitRepository& repository);

// Drafts without id, repository or a time range that ends after its start are dropped, as are later
// ones with a taken id. Sorted by start, then id.
std::vector<GitDraft> normaliseDrafts(const Json& records);
Json toJson(const GitDraft& draft);
Json toJson(const std::vector<GitDraft>& drafts);

// Decisions without a sha or with a status other than approved or rejected are dropped; a later one
// for a sha decided already too.
std::vector<GitDecision> normaliseDecisions(const Json& records);
Json toJson(const GitDecision& decision);

// A new record id: the prefix, a hyphen and a random UUID (version 4).
std::string newRecordId(std::string_view prefix, std::mt19937_64& random);

} // namespace tallyhour::git_activity
