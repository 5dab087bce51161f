/*
 * Reads the statistics filter the page sends, turns it into the period's range, and builds the
 * filter bar's view with its current values, its reset values and localized choice lists.
 * readStatisticsFilter takes the timesheet's reading of the filter and adds the unlimited flag,
 * the trend mode and the expanded rankings. statisticsRange maps the result to an optional range.
 * statisticsFilterView renders the filter for the page.
 */
#include "billing/statistics/statistics_filter.hpp"

#include "core/base/enum_names.hpp"
#include "core/base/text.hpp"
#include "core/calendar/local_date.hpp"
#include "core/views/filter_choices.hpp"

#include <algorithm>
#include <vector>

namespace tallyhour {
namespace {

// The names follow TrendMode's enumerators; parse maps the page's text back to a mode.
constexpr auto trendModeNames = enumNames<TrendMode>("time", "revenue");

// A missing or non-string member reads as an empty string.
std::string filterText(const Json& filter, std::string_view key)
{
  const auto found = filter.find(key);
  return found != filter.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Json periodChoices(const I18n& i18n)
{
  Json list = Json::array();
  // Seven periods in a fixed order, each labeled by the text key built from its name.
  for (const PeriodKind kind : {PeriodKind::today, PeriodKind::week, PeriodKind::month, PeriodKind::quarter,
                                PeriodKind::year, PeriodKind::all, PeriodKind::custom})
    list.push_back(valueChoice(name(kind), i18n.t("statistics.period." + std::string(name(kind)))));
  return list;
}

// The activities of the chosen project and the global ones (all of them without a chosen project):
// those in use first, then by project name (global ones first) and name. Without a chosen project
// each says whose it is.
Json activityChoices(const RecordLookup& lookup, const I18n& i18n, const std::string& projectId)
{
  struct Offered {
    const Activity* activity;
    std::string_view project; // empty for a global activity
  };
  std::vector<Offered> offered;
  for (const Activity& activity : lookup.state().activities)
    if (offersActivity(activity, projectId)) {
      // An activity whose project is no longer found is treated as having an empty project name.
      const Project* project = activity.projectId ? lookup.project(*activity.projectId) : nullptr;
      offered.push_back({&activity, project ? std::string_view(project->name) : std::string_view()});
    }
  const Language language = i18n.language();
  // A stable sort, so activities equal on every key keep the state's order.
  std::ranges::stable_sort(offered, [language](const Offered& a, const Offered& b) {
    if (a.activity->archived != b.activity->archived)
      return !a.activity->archived;
    if (const int byProject = collate(language, a.project, b.project); byProject != 0)
      return byProject < 0;
    return collate(language, a.activity->name, b.activity->name) < 0;
  });
  Json list = Json::array({valueChoice("all", i18n.t("timesheet.allActivities")),
                           valueChoice("none", i18n.t("timesheet.noActivity"))});
  const std::string global = i18n.t("statistics.globalActivity");
  for (const auto& [activity, project] : offered) {
    std::string label = activity->name.empty() ? i18n.t("names.unnamedActivity") : activity->name;
    // With every project shown, each label names its owner, and global activities use the shared
    // global text.
    if (projectId == "all")
      label = i18n.t("statistics.activityOf",
                     {{"activity", label}, {"project", activity->projectId ? std::string(project) : global}});
    // The archived marker wraps the label after the project has been added.
    if (activity->archived)
      label = i18n.t("timesheet.archivedChoice", {{"name", label}});
    list.push_back(valueChoice(activity->id, std::move(label)));
  }
  return list;
}

Json statusChoices(const I18n& i18n)
{
  Json list = Json::array();
  for (const EntryStatus status : {EntryStatus::all, EntryStatus::open, EntryStatus::invoiced})
    list.push_back(valueChoice(name(status), i18n.t("timesheet.status." + std::string(name(status)))));
  return list;
}

// from and to are passed in because the dates shown differ from what the filter stores, for
// example when no custom period exists.
Json filterJson(const StatisticsFilter& filter, const std::string& from, const std::string& to)
{
  Json expanded = Json::array();
  for (const std::string& id : filter.expanded)
    expanded.push_back(id);
  return Json{{"period", name(filter.entries.period)},
              {"from", from},
              {"to", to},
              {"projectId", filter.entries.projectId},
              {"customerId", filter.entries.customerId},
              {"activityId", filter.entries.activityId},
              {"status", name(filter.entries.status)},
              {"trendMode", name(filter.mode)},
              {"expanded", std::move(expanded)}};
}

} // namespace

std::string_view name(TrendMode mode)
{
  return trendModeNames(mode);
}

StatisticsFilter readStatisticsFilter(const RecordLookup& lookup, const Json& filter, Time now)
{
  StatisticsFilter read;
  read.entries = readTimesheetFilter(lookup, filter, now);
  // The statistics window has no search, so any search the page sends is dropped.
  read.entries.search.clear();
  // A non-object filter keeps the timesheet defaults, and unlimited, mode and expanded stay at
  // their defaults.
  if (!filter.is_object())
    return read;
  // A custom period whose "from" does not parse as a date evaluates everything.
  if (read.entries.period == PeriodKind::custom && !parseLocalDate(filterText(filter, "from")))
    read.unlimited = true;
  // A missing or unknown trend mode falls back to time.
  read.mode = trendModeNames.parse(filterText(filter, "trendMode")).value_or(TrendMode::time);
  const auto expanded = filter.find("expanded");
  // Non-string items are ignored, and duplicates collapse in the set.
  if (expanded != filter.end() && expanded->is_array())
    for (const Json& id : *expanded)
      if (id.is_string())
        read.expanded.insert(id.get<std::string>());
  return read;
}

std::optional<TimeRange> statisticsRange(const StatisticsFilter& filter, Time now)
{
  // "all" and an unlimited custom period both mean no range.
  if (filter.entries.period == PeriodKind::all || filter.unlimited)
    return std::nullopt;
  return periodRange(filter.entries.period, now, filter.entries.custom);
}

Json statisticsFilterView(const RecordLookup& lookup, const I18n& i18n, const StatisticsFilter& filter,
                          Time now)
{
  const LocalDate today = localDateOf(now);
  const std::string firstOfMonth = dateText({today.year, today.month, 1});
  std::string from = firstOfMonth;
  std::string to = dateText(today);
  // Stored custom days replace the month-to-today defaults for any period. An unlimited period
  // shows an empty "from", and a custom period without an end shows an empty "to".
  if (const auto& custom = filter.entries.custom) {
    from = filter.unlimited ? std::string() : dateText(custom->from);
    to = custom->to ? dateText(*custom->to) : std::string();
  }
  // Reset keeps the current trend mode and returns every other member to its default.
  const StatisticsFilter reset{.mode = filter.mode};
  return Json{{"filter", filterJson(filter, from, to)},
              {"reset", filterJson(reset, firstOfMonth, dateText(today))},
              {"choices",
               {{"periods", periodChoices(i18n)},
                {"projects", projectChoices(lookup.state(), i18n)},
                {"customers", customerChoices(lookup.state(), i18n)},
                {"activities", activityChoices(lookup, i18n, filter.entries.projectId)},
                {"statuses", statusChoices(i18n)}}}};
}

} // namespace tallyhour
