// Feeds arbitrary stored settings, repositories, drafts and decisions to the git activity plugin's
// normalisation. Whatever arrives, the records keep their rules (rule values in range, addresses
// lower-case with an at sign, repositories with distinct ids and paths, at most 50 rules with bounded
// patterns, drafts that end after they start, one decision per sha), and normalising what was written
// changes nothing.
#include "plugins/git-activity/git_records.hpp"

#include "core/base/text.hpp"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace tallyhour::git_activity {
namespace {

// Any broken rule stops the run with a trap, without printing a message.
void require(bool condition)
{
  if (!condition)
    __builtin_trap();
}

void checkEmails(const std::vector<std::string>& emails)
{
  // Each check below must hold for every address: it contains an at sign, trim leaves it
  // unchanged, lowerGerman leaves it unchanged, and it has not been seen before in this list.
  require(emails.size() <= maxAuthorEmails);
  std::set<std::string> distinct;
  for (const auto& email : emails)
    require(email.find('@') != std::string::npos && trim(email) == email && lowerGerman(email) == email &&
            distinct.insert(email).second);
}

void checkSettings(const Json& stored)
{
  const GitSettings settings = normaliseSettings(stored);
  // For every rule named in ruleLimits, the normalised value lies within its min and max, and the
  // choices offered for that value are sorted and include the value itself.
  for (const auto& limits : ruleLimits()) {
    const int value = ruleValue(settings.rules, limits.name);
    require(value >= limits.min && value <= limits.max);
    const auto choices = ruleChoices(limits, value);
    require(std::ranges::find(choices, value) != choices.end() && std::ranges::is_sorted(choices));
  }
  checkEmails(settings.authorEmails);
  // Writing the settings and normalising them again must give the same settings.
  require(normaliseSettings(toJson(settings)) == settings);
}

void checkRepositories(const Json& stored)
{
  const auto repositories = normaliseRepositories(stored);
  std::set<std::string> ids;
  std::set<std::string> paths;
  Json written = Json::array();
  for (const auto& repository : repositories) {
    // Ids start with "repo-" and are distinct; paths are non-empty and distinct; names are
    // non-empty.
    require(repository.id.starts_with("repo-") && ids.insert(repository.id).second);
    require(!repository.path.empty() && paths.insert(repository.path).second && !repository.name.empty());
    require(repository.rules.size() <= maxRulesPerRepository);
    checkEmails(repository.authorEmails);
    std::set<std::string> ruleIds;
    // A rule's pattern is non-empty and already normalised, so normalising it again changes
    // nothing; rule ids are distinct within one repository.
    for (const auto& rule : repository.rules)
      require(!normalisePattern(rule.pattern).empty() && normalisePattern(rule.pattern) == rule.pattern &&
              ruleIds.insert(rule.id).second);
    // The written array is built from every kept repository, so normalising it must give back the
    // same list.
    written.push_back(toJson(repository));
  }
  require(normaliseRepositories(written) == repositories);
}

void checkDrafts(const Json& stored)
{
  const auto drafts = normaliseDrafts(stored);
  std::set<std::string> ids;
  for (std::size_t i = 0; i < drafts.size(); ++i) {
    // Drafts end strictly after they start, have distinct ids, and are ordered by start, with ties
    // broken by ascending id.
    require(drafts[i].end > drafts[i].start && ids.insert(drafts[i].id).second);
    if (i > 0)
      require(drafts[i - 1].start < drafts[i].start ||
              (drafts[i - 1].start == drafts[i].start && drafts[i - 1].id < drafts[i].id));
  }
  require(normaliseDrafts(toJson(drafts)) == drafts);

  // Decisions are read from the same input, with one non-empty sha each.
  const auto decisions = normaliseDecisions(stored);
  std::set<std::string> shas;
  Json written = Json::array();
  for (const auto& decision : decisions) {
    require(!decision.sha.empty() && shas.insert(decision.sha).second);
    written.push_back(toJson(decision));
  }
  require(normaliseDecisions(written) == decisions);
}

} // namespace
} // namespace tallyhour::git_activity

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  using namespace tallyhour;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Json stored = Json::parse(text, nullptr, false);
  if (stored.is_discarded())
    return 0;
  git_activity::checkSettings(stored);
  // Placing the input under each settings key lets arbitrary values reach the field readers, even
  // when the input is not shaped like settings.
  git_activity::checkSettings(
      Json{{"rules", stored}, {"authorEmails", stored}, {"hiddenRepositoryIds", stored}});
  git_activity::checkRepositories(stored);
  // A well-formed id and path around the input send the arbitrary value to the readers of rules,
  // addresses and name.
  git_activity::checkRepositories(Json::array({Json{
      {"id", "repo-1"}, {"path", "/src"}, {"rules", stored}, {"authorEmails", stored}, {"name", stored}}}));
  git_activity::checkDrafts(stored);
  return 0;
}
