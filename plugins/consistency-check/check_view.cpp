/*
 * Builds the data quality panel's JSON view from the latest kept check result, the settings and
 * the request. Visibility first removes dismissed and just-fixed findings from each group's open
 * count. checkView then tallies severities over all groups and categories over the groups of the
 * requested severity. It emits a group only when that group also matches the category and has
 * something to show. Each emitted group gets texts from its first finding and, once opened, up to
 * openLimit rows from rowOf, each with a fix from fixOf whose current value is read from the
 * store.
 */
#include "plugins/consistency-check/check_view.hpp"

#include "core/base/join.hpp"
#include "core/i18n/format.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

namespace tallyhour::consistency_check {
namespace {

// checkView indexes byCategory by the category's enum value, so this order must follow the enum's
// order.
constexpr std::array<std::string_view, 5> categoryOrder{"customers", "projects", "invoices", "entries",
                                                        "company"};

std::string categoryLabel(const I18n& i18n, std::string_view category)
{
  // checkView also passes "all" here for the unfiltered heading.
  return i18n.t("consistency.categories." + std::string(category));
}

// A group's texts are filled from its first finding's context only. A missing key becomes empty,
// and a non-string value is written as JSON, so a count of 3 reads "3".
std::string ruleText(const I18n& i18n, const Rule& rule, std::string_view part, const Finding& first)
{
  const auto& context = first.context;
  const auto text = [&](std::string_view key) {
    const auto found = context.find(key);
    if (found == context.end())
      return std::string();
    return found->is_string() ? found->get<std::string>() : found->dump();
  };
  return i18n.t("consistency.rules." + std::string(rule.textKey) + "." + std::string(part),
                {{"email", text("email")},
                 {"count", text("count")},
                 {"hours", text("hours")},
                 {"project", text("project")}});
}

// What the user sees of the result: findings neither dismissed (unless asked for) nor just fixed.
class Visibility {
public:
  Visibility(const CheckOutcome& outcome, const CheckSettings& settings,
             const std::vector<std::string>& settled)
  {
    // Only ids present in this result are kept. The sets hold views of the strings in settings and
    // settled, so a Visibility must not outlive either of them.
    for (const auto& id : settings.dismissedIssueIds)
      if (outcome.positions.contains(id))
        dismissed_.insert(id);
    for (const auto& id : settled)
      if (outcome.positions.contains(id))
        settled_.insert(id);
    // Per group: how many of each are in it.
    const auto groupOf = [&](std::string_view id) {
      const auto position = outcome.positions.at(id);
      // upper_bound finds the first group that starts after the position, so the group before it
      // contains the position. With groups starting at 0, 3 and 7, position 5 gives index 2, and
      // minus one gives group 1.
      const auto group = std::ranges::upper_bound(outcome.groups, position, {}, &FindingGroup::begin);
      return static_cast<std::size_t>(group - outcome.groups.begin()) - 1;
    };
    dismissedIn_.assign(outcome.groups.size(), 0);
    settledIn_.assign(outcome.groups.size(), 0);
    for (const auto& id : dismissed_)
      ++dismissedIn_[groupOf(id)];
    // A finding that is both dismissed and settled counts only as dismissed, so open() subtracts
    // it once.
    for (const auto& id : settled_)
      if (!dismissed_.contains(id))
        ++settledIn_[groupOf(id)];
  }

  bool dismissed(std::string_view id) const { return dismissed_.contains(id); }
  bool settled(std::string_view id) const { return settled_.contains(id); }
  std::int64_t open(std::size_t group, const FindingGroup& range) const
  {
    // A group of 10 findings with 2 dismissed and 1 settled has 7 open.
    return static_cast<std::int64_t>(range.end - range.begin - dismissedIn_[group] - settledIn_[group]);
  }
  std::int64_t dismissedCount(std::size_t group) const
  {
    return static_cast<std::int64_t>(dismissedIn_[group]);
  }
  std::int64_t dismissedTotal() const { return static_cast<std::int64_t>(dismissed_.size()); }

private:
  std::unordered_set<std::string_view> dismissed_;
  std::unordered_set<std::string_view> settled_;
  std::vector<std::size_t> dismissedIn_;
  std::vector<std::size_t> settledIn_;
};

std::string numberText(const I18n& i18n, double value)
{
  return formatNumber(i18n.language(), value, 0, 2);
}

std::string placeholder(const I18n& i18n, const Rule& rule)
{
  // Choice and email fixes each have one shared placeholder; every other kind is keyed by the
  // rule's field.
  if (rule.fix == FixKind::choice)
    return i18n.t("consistency.placeholders.choose");
  if (rule.fix == FixKind::email)
    return i18n.t("consistency.placeholders.email");
  return i18n.t("consistency.placeholders." + std::string(rule.field));
}

Json choicesOf(const Finding& finding, const WorkspaceStore& store)
{
  Json choices = Json::array();
  // Only these two rules offer choices: every customer, or the activities of the entry's project.
  // An unknown entry or any other rule gives an empty list.
  if (finding.rule == "project.no-customer")
    for (const auto& customer : store.state().customers)
      choices.push_back({{"value", customer.id}, {"label", customer.name}});
  if (finding.rule == "entry.no-activity")
    if (const auto* entry = store.findEntry(finding.entityId))
      for (const auto& activity : store.getProjectActivities(entry->projectId, false))
        choices.push_back({{"value", activity.id}, {"label", activity.name}});
  return choices;
}

// The field's value as it is now, as the input shows it.
std::string currentValue(const Finding& finding, const Rule& rule, const WorkspaceStore& store,
                         const I18n& i18n)
{
  const auto& field = rule.field;
  switch (finding.entityType) {
  case EntityType::customer:
    // Any customer field other than address, email or number shows the name.
    if (const auto* customer = store.findCustomer(finding.entityId))
      return field == "address"  ? customer->address
             : field == "email"  ? customer->email
             : field == "number" ? customer->number
                                 : customer->name;
    break;
  case EntityType::project:
    if (const auto* project = store.findProject(finding.entityId); project && field == "hourlyRate")
      return numberText(i18n, project->hourlyRate);
    break;
  case EntityType::entry:
    if (const auto* entry = store.findEntry(finding.entityId)) {
      if (field == "note")
        return entry->note;
      // Durations are shown in minutes, so 5,400,000 ms becomes 90.
      if (field == "durationMs")
        return numberText(i18n, static_cast<double>(entry->durationMs) / 60'000.0);
    }
    break;
  case EntityType::company: {
    const auto& company = store.state().company;
    return field == "name"      ? company.name
           : field == "address" ? company.address
           : field == "email"   ? company.email
           : field == "iban"    ? company.iban
           : field == "vatId"   ? company.vatId
                                : std::string();
  }
  // Invoices, overlaps, entities missing from the store and unmatched fields all show an empty
  // value.
  case EntityType::invoice:
  case EntityType::overlap:
    break;
  }
  return {};
}

Json fixOf(const Finding& finding, const Rule& rule, const WorkspaceStore& store, const I18n& i18n)
{
  // A finding that cannot be fixed gets a null fix rather than an empty object.
  if (!finding.fixable)
    return nullptr;
  Json fix{{"kind", name(rule.fix)}, {"value", ""}, {"placeholder", ""}, {"choices", Json::array()}};
  // An action needs no input, so its value, placeholder and choices stay empty. A choice starts
  // unselected instead of showing the current value.
  if (rule.fix == FixKind::action)
    return fix;
  fix["value"] = rule.fix == FixKind::choice ? std::string() : currentValue(finding, rule, store, i18n);
  fix["placeholder"] = placeholder(i18n, rule);
  if (rule.fix == FixKind::choice)
    fix["choices"] = choicesOf(finding, store);
  return fix;
}

// Project, activity and note of an entry, as an overlap's line shows them.
std::string entryLine(const TimeEntry& entry, const WorkspaceStore& store, const I18n& i18n)
{
  const auto* project = store.findProject(entry.projectId);
  const auto* activity = entry.activityId ? store.findActivity(*entry.activityId) : nullptr;
  // A missing project leaves its part empty and a missing activity reads as noActivity. With all
  // three present it reads like "Website · Design · call".
  return joinNonEmpty({project ? project->name : std::string(),
                       activity ? activity->name : i18n.t("consistency.noActivity"), entry.note},
                      " · ");
}

Json rowOf(const Finding& finding, const Rule& rule, bool dismissed, const WorkspaceStore& store,
           const I18n& i18n)
{
  // A finding without its own label is named by its entity type. A dismissed row offers neither a
  // fix nor a refusal.
  Json row{{"id", finding.id},
           {"label", finding.label.empty()
                         ? i18n.t("consistency.entityTypes." + std::string(name(finding.entityType)))
                         : finding.label},
           {"dismissed", dismissed},
           {"start", nullptr},
           {"end", nullptr},
           {"count", nullptr},
           {"lines", Json::array()},
           {"fix", dismissed ? Json(nullptr) : fixOf(finding, rule, store, i18n)},
           {"fixRefusal",
            dismissed || finding.fixRefusal.empty() ? Json(nullptr) : Json(i18n.t(finding.fixRefusal))}};
  if (finding.entityType == EntityType::entry) {
    // An entry that is no longer in the store keeps null start and end times.
    if (const auto* entry = store.findEntry(finding.entityId)) {
      row["start"] = entry->startTime;
      row["end"] = entry->startTime + entry->durationMs;
    }
  }
  if (finding.entityType == EntityType::overlap) {
    row["start"] = finding.context["start"];
    row["end"] = finding.context["end"];
    row["count"] = finding.context["count"];
    // A cluster may hold thousands of entries; the row lists the first of them, its count says how many.
    const auto& ids = finding.context["entryIds"];
    // Ids the store no longer knows are skipped, so a row can list fewer lines than the smaller of
    // its count and rowsPerPage.
    for (std::size_t i = 0; i < ids.size() && i < static_cast<std::size_t>(rowsPerPage); ++i)
      if (const auto* entry = store.findEntry(ids[i].get_ref<const std::string&>()))
        row["lines"].push_back({{"start", entry->startTime},
                                {"end", entry->startTime + entry->durationMs},
                                {"text", entryLine(*entry, store, i18n)}});
  }
  return row;
}

std::int64_t openLimit(const Json& open, std::string_view rule)
{
  // A group missing from the open map is closed and gets 0. An integer is clamped to 1..100000, so
  // -3 gives 1. Any other value, such as true, gives rowsPerPage.
  const auto found = open.is_object() ? open.find(rule) : open.end();
  if (found == open.end())
    return 0;
  return found->is_number_integer() ? std::clamp<std::int64_t>(found->get<std::int64_t>(), 1, 100'000)
                                    : rowsPerPage;
}

} // namespace

FindingCounts countOutcome(const CheckOutcome& outcome, const CheckSettings& settings)
{
  const std::unordered_set<std::string_view> dismissed(settings.dismissedIssueIds.begin(),
                                                       settings.dismissedIssueIds.end());
  // Dismissed findings are recognised by id through the predicate; settled ids play no part here.
  return countFindings(outcome.findings, [&](const std::string& id) { return dismissed.contains(id); });
}

Json checkView(const CheckRuns& runs, const CheckSettings& settings, const ViewRequest& request,
               const WorkspaceStore& store, const I18n& i18n)
{
  const auto outcome = runs.latest();
  Json view{
      {"running", runs.running()},
      {"checked", outcome != nullptr},
      {"lastRunAt", settings.lastRunAt.is_number() ? std::llround(settings.lastRunAt.get<double>()) : 0},
      {"settings",
       {{"notifyOnStartup", settings.notifyOnStartup}, {"overlapScope", name(settings.overlapScope)}}},
      {"category", request.category},
      {"severity", request.severity ? Json(name(*request.severity)) : Json(nullptr)},
      {"showDismissed", request.showDismissed}};
  FindingCounts counts;
  std::array<std::int64_t, categoryOrder.size()> byCategory{};
  Json groups = Json::array();
  std::int64_t shown = 0;
  if (outcome) {
    const Visibility visible(*outcome, settings, runs.settled());
    counts.dismissed = visible.dismissedTotal();
    for (std::size_t g = 0; g < outcome->groups.size(); ++g) {
      const auto& range = outcome->groups[g];
      const Finding& first = outcome->findings[range.begin];
      const Rule& rule = *findRule(range.rule);
      const auto open = visible.open(g, range);
      (first.severity == Severity::error     ? counts.error
       : first.severity == Severity::warning ? counts.warning
                                             : counts.tip) += open;
      counts.total += open;
      if (request.severity && first.severity != *request.severity)
        continue;
      // Category counts follow the chosen severity but not the chosen category, so every tab shows
      // what it would hold if selected.
      byCategory[static_cast<std::size_t>(first.category)] += open;
      if (request.category != "all" && request.category != name(first.category))
        continue;
      // Dismissed findings count toward the group only while they are shown, and a group with
      // nothing left to show is skipped.
      const auto count = open + (request.showDismissed ? visible.dismissedCount(g) : 0);
      if (count == 0)
        continue;
      // A single finding is always listed; larger groups list rows only once opened. A group of
      // 120 opened with no number lists 50 rows and reports 70 more.
      const auto limit = count == 1 ? 1 : openLimit(request.open, rule.id);
      Json rows = Json::array();
      std::int64_t listed = 0;
      for (auto i = range.begin; i < range.end && listed < limit; ++i) {
        const Finding& finding = outcome->findings[i];
        const bool dismissed = visible.dismissed(finding.id);
        // Settled findings are skipped even when dismissed ones are shown, which matches how count
        // was computed.
        if (visible.settled(finding.id) || (dismissed && !request.showDismissed))
          continue;
        rows.push_back(rowOf(finding, rule, dismissed, store, i18n));
        ++listed;
      }
      shown += count;
      groups.push_back(
          {{"rule", rule.id},
           {"category", name(first.category)},
           {"severity", name(first.severity)},
           {"severityLabel", i18n.t("consistency.severity." + std::string(name(first.severity)))},
           {"title", ruleText(i18n, rule, "title", first)},
           {"explanation", ruleText(i18n, rule, "explanation", first)},
           {"action", ruleText(i18n, rule, "action", first)},
           {"count", count},
           {"open", limit > 0},
           {"canDismiss", count > 1 && open > 0},
           {"findings", std::move(rows)},
           {"more", limit > 0 ? count - listed : 0}});
    }
  }
  view["counts"] = {{"error", counts.error},
                    {"warning", counts.warning},
                    {"tip", counts.tip},
                    {"total", counts.total},
                    {"dismissed", counts.dismissed}};
  Json categories =
      Json::array({{{"id", "all"}, {"label", i18n.t("consistency.categories.all")}, {"count", 0}}});
  std::int64_t all = 0;
  for (std::size_t c = 0; c < categoryOrder.size(); ++c) {
    categories.push_back({{"id", categoryOrder[c]},
                          {"label", categoryLabel(i18n, categoryOrder[c])},
                          {"count", byCategory[c]}});
    all += byCategory[c];
  }
  // The count on the all tab is the sum of the five category counts.
  categories[0]["count"] = all;
  view["categories"] = std::move(categories);
  const std::string title = categoryLabel(i18n, request.category == "all" ? "all" : request.category);
  view["head"] = {{"title", title},
                  {"summary", i18n.t("consistency.summary", {{"count", std::to_string(shown)},
                                                             {"groups", std::to_string(groups.size())}})}};
  Json empty = nullptr;
  // The empty message appears only after a check and only when no group is shown. The all-clear
  // text is used when nothing is open anywhere, unless dismissed findings exist and are being
  // shown; otherwise the text names the category.
  if (outcome && groups.empty())
    empty = counts.total == 0 && !(request.showDismissed && counts.dismissed > 0)
                ? Json{{"title", i18n.t("consistency.emptyAllTitle")},
                       {"text", i18n.t("consistency.emptyAllText")}}
                : Json{{"title", i18n.t("consistency.emptyCategoryTitle", {{"category", title}})},
                       {"text", i18n.t("consistency.emptyCategoryText")}};
  view["groups"] = std::move(groups);
  view["empty"] = std::move(empty);
  return view;
}

} // namespace tallyhour::consistency_check
