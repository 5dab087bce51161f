/*
 * Turns stored JSON into the plugin's settings, repositories, drafts and decisions, and turns
 * those back into JSON. Each normaliser drops records it cannot use, trims and caps texts, and
 * keeps the first of any repeated id, sha or path, so a later record never replaces an earlier
 * one. The anonymous helpers do the shared field reading, and the `ruleLimits` table drives both
 * reading and writing of the session rules. What `toJson` writes uses the same field names the
 * normalisers read, so a written record reads back unchanged.
 */
#include "plugins/git-activity/git_records.hpp"

#include "core/base/text.hpp"
#include "core/plugins/json_fields.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace tallyhour::git_activity {
namespace {

// Trims the field and treats an empty result as absent, so "  " and a missing field both give no
// id.
std::optional<std::string> optionalId(const Json& record, std::string_view field)
{
  std::string value = trim(stringOf(record, field));
  return value.empty() ? std::nullopt : std::optional(std::move(value));
}

// Absent ids are written as JSON null rather than left out, so every written record has the same
// fields.
Json nullable(const std::optional<std::string>& value)
{
  return value ? Json(*value) : Json(nullptr);
}

// A whole number of milliseconds, or nothing for anything else.
std::optional<Time> timeOf(const Json& record, std::string_view field)
{
  // Integers are taken as they are; a double counts only when it is finite, whole and no larger in
  // size than 1e15, so 2.0 gives 2 while 1.5 or infinity give nothing.
  const auto found = record.find(field);
  if (found == record.end() || !found->is_number())
    return std::nullopt;
  if (found->is_number_integer())
    return found->get<Time>();
  const double value = found->get<double>();
  if (!std::isfinite(value) || std::abs(value) > 1e15 || value != std::floor(value))
    return std::nullopt;
  return static_cast<Time>(value);
}

// Keeps the first copy of each trimmed, non-empty string in list order and skips non-strings, so
// ["a", " a ", 3, ""] gives ["a"]. A value that is not a list gives an empty result.
std::vector<std::string> uniqueTrimmedTexts(const Json& list)
{
  std::vector<std::string> texts;
  if (!list.is_array())
    return texts;
  for (const auto& item : list) {
    if (!item.is_string())
      continue;
    std::string text = trim(item.get<std::string>());
    if (!text.empty() && std::ranges::find(texts, text) == texts.end())
      texts.push_back(std::move(text));
  }
  return texts;
}

// Splits at commas, semicolons, blanks, tabs and line breaks. Runs of separators give no empty
// parts, so "a, ;b" gives ["a", "b"].
std::vector<std::string> splitAtBlanksAndCommas(std::string_view text)
{
  std::vector<std::string> parts;
  std::string current;
  // Moving `current` leaves it unspecified, so it is cleared after each flush before the next part
  // is built.
  const auto flush = [&] {
    if (!current.empty())
      parts.push_back(std::move(current));
    current.clear();
  };
  for (const char c : text) {
    if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ';')
      flush();
    else
      current.push_back(c);
  }
  // Flushes the text after the last separator, which would otherwise be lost.
  flush();
  return parts;
}

// Only A to Z are lowered; every other byte, including each byte of a multibyte character, is left
// as it is.
std::string lowerAscii(std::string text)
{
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which gives the number of
// code points in valid UTF-8 text.
std::size_t codePointCount(std::string_view text)
{
  return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return (c & 0xC0) != 0x80; }));
}

// Reads at most maxRulesPerRepository rules. Items that are not objects, or whose pattern
// normalises to empty, are skipped and do not count toward that limit.
std::vector<ActivityRule> normaliseActivityRules(const Json& list)
{
  std::vector<ActivityRule> rules;
  if (!list.is_array())
    return rules;
  for (const auto& item : list) {
    if (rules.size() == maxRulesPerRepository)
      break;
    if (!item.is_object())
      continue;
    std::string pattern = normalisePattern(stringOf(item, "pattern"));
    if (pattern.empty())
      continue;
    std::string id = trim(stringOf(item, "id"));
    // A rule whose id is missing or taken gets one from its place, the same on every read.
    if (id.empty() || std::ranges::any_of(rules, [&](const ActivityRule& rule) { return rule.id == id; }))
      id = "rule-" + std::to_string(rules.size() + 1);
    // Covers an id made from the rule's place that a stored rule already holds. For example,
    // stored ids "rule-2", "a", "a": the third rule is given "rule-3". If "rule-3" were taken, it
    // would become "rule-3x", then "rule-3xx", until it is free.
    while (std::ranges::any_of(rules, [&](const ActivityRule& rule) { return rule.id == id; }))
      id += "x";
    rules.push_back({std::move(id), std::move(pattern), optionalId(item, "activityId")});
  }
  return rules;
}

Json toJson(const ActivityRule& rule)
{
  return {{"id", rule.id}, {"pattern", rule.pattern}, {"activityId", nullable(rule.activityId)}};
}

} // namespace

// Built once on first use and shared by reading, writing and the settings choices. The order of
// entries is the order in which rules are read and written.
const std::array<RuleLimits, 5>& ruleLimits()
{
  static const std::array<RuleLimits, 5> limits = {{
      {"sessionGapMinutes", 90, 5, 480, {30, 45, 60, 90, 120, 180}},
      {"leadMinutes", 30, 0, 240, {0, 10, 15, 30, 45, 60}},
      {"tailMinutes", 10, 0, 240, {0, 5, 10, 15, 30}},
      {"minimumMinutes", 15, 0, 240, {0, 15, 30, 60}},
      {"roundingMinutes", 15, 1, 60, {1, 5, 10, 15, 30}},
  }};
  return limits;
}

// Any name other than the first four gives roundingMinutes, so an unknown name reads the rounding
// rule.
int ruleValue(const SessionRules& rules, std::string_view name)
{
  if (name == "sessionGapMinutes")
    return rules.sessionGapMinutes;
  if (name == "leadMinutes")
    return rules.leadMinutes;
  if (name == "tailMinutes")
    return rules.tailMinutes;
  if (name == "minimumMinutes")
    return rules.minimumMinutes;
  return rules.roundingMinutes;
}

// As in ruleValue, an unknown name writes roundingMinutes.
void setRuleValue(SessionRules& rules, std::string_view name, int value)
{
  if (name == "sessionGapMinutes")
    rules.sessionGapMinutes = value;
  else if (name == "leadMinutes")
    rules.leadMinutes = value;
  else if (name == "tailMinutes")
    rules.tailMinutes = value;
  else if (name == "minimumMinutes")
    rules.minimumMinutes = value;
  else
    rules.roundingMinutes = value;
}

// Each rule falls back to its default unless the stored number is whole and within limits. For
// example, sessionGapMinutes 45.0 is kept as 45, while 45.5 or 500 (above 480) both give 90. A
// value that is not an object gives all defaults.
SessionRules normaliseRules(const Json& value)
{
  SessionRules rules;
  for (const auto& limits : ruleLimits()) {
    int chosen = limits.defaultValue;
    const auto found = value.is_object() ? value.find(limits.name) : value.end();
    if (found != value.end() && found->is_number()) {
      const double number = found->get<double>();
      if (std::isfinite(number) && number == std::floor(number) && number >= limits.min &&
          number <= limits.max)
        chosen = static_cast<int>(number);
    }
    setRuleValue(rules, limits.name, chosen);
  }
  return rules;
}

// A stored value missing from the fixed choices is added and the list re-sorted. For example,
// leadMinutes 20 gives {0, 10, 15, 20, 30, 45, 60}. A value outside min..max leaves the list
// unchanged.
std::vector<int> ruleChoices(const RuleLimits& limits, int stored)
{
  std::vector<int> choices = limits.choices;
  if (stored >= limits.min && stored <= limits.max && std::ranges::find(choices, stored) == choices.end()) {
    choices.push_back(stored);
    std::ranges::sort(choices);
  }
  return choices;
}

// A string is split into parts first, while a list is taken item by item without splitting, and
// non-string items are dropped.
std::vector<std::string> normaliseEmails(const Json& value)
{
  std::vector<std::string> candidates;
  if (value.is_string()) {
    candidates = splitAtBlanksAndCommas(value.get<std::string>());
  } else if (value.is_array()) {
    for (const auto& item : value) {
      if (item.is_string())
        candidates.push_back(item.get<std::string>());
    }
  }
  std::vector<std::string> emails;
  for (const auto& candidate : candidates) {
    std::string email = lowerGerman(trim(candidate));
    if (email.find('@') == std::string::npos || codePointCount(email) > maxEmailLength ||
        std::ranges::find(emails, email) != emails.end())
      continue;
    emails.push_back(std::move(email));
    if (emails.size() == maxAuthorEmails)
      break;
  }
  return emails;
}

// A value that is not an object gives all defaults. Author addresses are replaced only when the
// key is present, so a missing key leaves the list empty.
GitSettings normaliseSettings(const Json& value)
{
  GitSettings settings;
  if (!value.is_object())
    return settings;
  settings.rules = normaliseRules(objectOf(value, "rules"));
  if (const auto found = value.find("authorEmails"); found != value.end())
    settings.authorEmails = normaliseEmails(*found);
  settings.showInTracking = flagOf(value, "showInTracking", true);
  settings.hiddenRepositoryIds = uniqueTrimmedTexts(listOf(value, "hiddenRepositoryIds"));
  return settings;
}

// Writes every rule under its name from ruleLimits, so normaliseRules finds all five when reading
// the result back.
Json toJson(const GitSettings& settings)
{
  Json rules = Json::object();
  for (const auto& limits : ruleLimits())
    rules[std::string(limits.name)] = ruleValue(settings.rules, limits.name);
  return {{"rules", std::move(rules)},
          {"authorEmails", settings.authorEmails},
          {"showInTracking", settings.showInTracking},
          {"hiddenRepositoryIds", settings.hiddenRepositoryIds}};
}

// Trailing separators are removed first, so "C:\work\app\" gives "app". A path made only of
// separators gives an empty text.
std::string lastPathSegment(std::string_view path)
{
  while (!path.empty() && (path.back() == '/' || path.back() == '\\'))
    path.remove_suffix(1);
  const auto cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// The second trim removes blanks exposed by the cut. A pattern that is "^" alone or "^" followed
// by blanks counts as empty, so "  ^  " gives "" and the rule is dropped.
std::string normalisePattern(std::string_view pattern)
{
  std::string trimmed = trim(firstCharacters(trim(pattern), maxPatternLength));
  if (trimmed.empty() || (trimmed.starts_with('^') && trim(std::string_view(trimmed).substr(1)).empty()))
    return {};
  return trimmed;
}

// Gives nothing unless the trimmed id starts with "repo-" and the trimmed path is not empty.
std::optional<GitRepository> normaliseRepository(const Json& record)
{
  if (!record.is_object())
    return std::nullopt;
  GitRepository repository;
  repository.id = trim(stringOf(record, "id"));
  repository.path = trim(stringOf(record, "path"));
  if (!repository.id.starts_with("repo-") || repository.path.empty())
    return std::nullopt;
  // The name falls back first to the last path segment, then to the whole path, so a path of "/"
  // gets the name "/".
  repository.name = trim(stringOf(record, "name"));
  if (repository.name.empty())
    repository.name = trim(lastPathSegment(repository.path));
  if (repository.name.empty())
    repository.name = repository.path;
  repository.projectId = optionalId(record, "projectId");
  repository.activityId = optionalId(record, "activityId");
  // As with the settings, author addresses are replaced only when the key is present.
  if (const auto found = record.find("authorEmails"); found != record.end())
    repository.authorEmails = normaliseEmails(*found);
  repository.enabled = flagOf(record, "enabled", true);
  repository.rules = normaliseActivityRules(listOf(record, "rules"));
  return repository;
}

// Duplicates are checked against the repositories already kept, so the first record with a given
// id or path wins and later ones are dropped whole.
std::vector<GitRepository> normaliseRepositories(const Json& records)
{
  std::vector<GitRepository> repositories;
  if (!records.is_array())
    return repositories;
  for (const auto& record : records) {
    auto repository = normaliseRepository(record);
    if (!repository || std::ranges::any_of(repositories, [&](const GitRepository& other) {
          return other.id == repository->id || other.path == repository->path;
        }))
      continue;
    repositories.push_back(std::move(*repository));
  }
  return repositories;
}

Json toJson(const GitRepository& repository)
{
  Json rules = Json::array();
  for (const auto& rule : repository.rules)
    rules.push_back(toJson(rule));
  return {{"id", repository.id},
          {"path", repository.path},
          {"name", repository.name},
          {"projectId", nullable(repository.projectId)},
          {"activityId", nullable(repository.activityId)},
          {"authorEmails", repository.authorEmails},
          {"enabled", repository.enabled},
          {"rules", std::move(rules)}};
}

// The draft id and repository id are not trimmed, unlike most other texts here. The set of ids
// taken makes the first draft with an id win.
std::vector<GitDraft> normaliseDrafts(const Json& records)
{
  std::vector<GitDraft> drafts;
  if (!records.is_array())
    return drafts;
  std::set<std::string, std::less<>> ids;
  for (const auto& record : records) {
    if (!record.is_object())
      continue;
    GitDraft draft;
    draft.id = stringOf(record, "id");
    draft.repositoryId = stringOf(record, "repositoryId");
    const auto start = timeOf(record, "start");
    const auto end = timeOf(record, "end");
    if (draft.id.empty() || draft.repositoryId.empty() || !start || !end || *end <= *start ||
        ids.contains(draft.id))
      continue;
    draft.start = *start;
    draft.end = *end;
    draft.projectId = optionalId(record, "projectId");
    draft.activityId = optionalId(record, "activityId");
    draft.note = trim(firstCharacters(trim(stringOf(record, "note")), maxEditedNoteLength));
    // Commits without an object form, a whole-number time or a trimmed sha are skipped, and so is
    // a later commit whose sha is already held.
    for (const auto& commit : listOf(record, "commits")) {
      const auto time = commit.is_object() ? timeOf(commit, "time") : std::nullopt;
      const std::string sha = commit.is_object() ? trim(stringOf(commit, "sha")) : std::string();
      if (!time || sha.empty() ||
          std::ranges::any_of(draft.commits, [&](const auto& c) { return c.sha == sha; }))
        continue;
      draft.commits.push_back({sha, *time, firstCharacters(stringOf(commit, "subject"), 300)});
    }
    // Stored shas come first in their order, then the sha of any commit not yet listed, so every
    // commit's sha is in `shas`. For example, shas ["b"] with commits a, b give ["b", "a"].
    for (std::string& sha : uniqueTrimmedTexts(listOf(record, "shas")))
      draft.shas.push_back(std::move(sha));
    for (const auto& commit : draft.commits) {
      if (std::ranges::find(draft.shas, commit.sha) == draft.shas.end())
        draft.shas.push_back(commit.sha);
    }
    draft.edited = flagOf(record, "edited", false);
    draft.stale = flagOf(record, "stale", false);
    // Any status other than "conflict", including a missing one, reads as open.
    draft.conflict = stringOf(record, "status") == "conflict";
    ids.insert(draft.id);
    drafts.push_back(std::move(draft));
  }
  // Sorting by start with id as tie-break gives one fixed order, so normalising written drafts
  // again keeps their order.
  std::ranges::sort(drafts, [](const GitDraft& a, const GitDraft& b) {
    return a.start != b.start ? a.start < b.start : a.id < b.id;
  });
  return drafts;
}

Json toJson(const GitDraft& draft)
{
  Json commits = Json::array();
  for (const auto& commit : draft.commits)
    commits.push_back({{"sha", commit.sha}, {"time", commit.time}, {"subject", commit.subject}});
  return {{"id", draft.id},
          {"repositoryId", draft.repositoryId},
          {"projectId", nullable(draft.projectId)},
          {"activityId", nullable(draft.activityId)},
          {"start", draft.start},
          {"end", draft.end},
          {"note", draft.note},
          {"shas", draft.shas},
          {"commits", std::move(commits)},
          {"status", draft.conflict ? "conflict" : "open"},
          {"edited", draft.edited},
          {"stale", draft.stale}};
}

Json toJson(const std::vector<GitDraft>& drafts)
{
  Json list = Json::array();
  for (const auto& draft : drafts)
    list.push_back(toJson(draft));
  return list;
}

// The sha is trimmed and lowered in A to Z, and falls back to the record's id when the sha field
// is empty. The first decision for a sha wins, and a missing decidedAt reads as 0.
std::vector<GitDecision> normaliseDecisions(const Json& records)
{
  std::vector<GitDecision> decisions;
  if (!records.is_array())
    return decisions;
  std::set<std::string, std::less<>> shas;
  for (const auto& record : records) {
    if (!record.is_object())
      continue;
    std::string sha = lowerAscii(trim(stringOf(record, "sha")));
    if (sha.empty())
      sha = lowerAscii(trim(stringOf(record, "id")));
    const std::string status = stringOf(record, "status");
    if (sha.empty() || (status != "approved" && status != "rejected") || shas.contains(sha))
      continue;
    shas.insert(sha);
    decisions.push_back({std::move(sha), status == "approved", optionalId(record, "entryId"),
                         stringOf(record, "repositoryId"), timeOf(record, "decidedAt").value_or(0)});
  }
  return decisions;
}

// The sha is written both as id and as sha, so the record is keyed by its sha and either field
// leads back to it.
Json toJson(const GitDecision& decision)
{
  return {{"id", decision.sha},
          {"sha", decision.sha},
          {"status", decision.approved ? "approved" : "rejected"},
          {"entryId", nullable(decision.entryId)},
          {"repositoryId", decision.repositoryId},
          {"decidedAt", decision.decidedAt}};
}

// Two 64-bit draws fill the 16 bytes, each stored low byte first. The version and variant bits are
// then set as a version 4 UUID requires.
std::string newRecordId(std::string_view prefix, std::mt19937_64& random)
{
  std::array<unsigned char, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    const auto value = random();
    for (std::size_t j = 0; j < 8; ++j)
      bytes[i + j] = static_cast<unsigned char>(value >> (8 * j));
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  static constexpr std::string_view hex = "0123456789abcdef";
  std::string id(prefix);
  id += '-';
  // Hyphens go before bytes 4, 6, 8 and 10, which gives the 8-4-4-4-12 hex grouping, for example
  // "repo-xxxxxxxx-xxxx-4xxx-xxxx-xxxxxxxxxxxx".
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10)
      id += '-';
    id += hex[bytes[i] >> 4];
    id += hex[bytes[i] & 0x0F];
  }
  return id;
}

} // namespace tallyhour::git_activity
