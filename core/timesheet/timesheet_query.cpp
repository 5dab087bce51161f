#include "core/timesheet/timesheet_query.hpp"

#include "core/base/enum_names.hpp"
#include "core/base/text.hpp"

#include <algorithm>
#include <functional>

namespace tallyhour {
namespace {

constexpr auto statusNames = enumNames<EntryStatus>("all", "open", "invoiced");

std::string textOr(const Json& filter, std::string_view key, std::string fallback)
{
  const auto found = filter.find(key);
  return found != filter.end() && found->is_string() ? found->get<std::string>() : std::move(fallback);
}

// The facts of a project that every one of its entries shares, worked out once per query.
struct ProjectFacts {
  bool passes = true; // the customer filter lets its entries through
  std::string_view project;
  std::string_view customer;
  bool nameMatches = false; // project or customer name holds the search on its own
};

struct ActivityFacts {
  const Activity* activity = nullptr;
  std::string_view name;
  bool nameMatches = false;
};

// The search runs on the row's text: note, activity, project and customer name joined with spaces,
// lower-cased. A search without a space cannot reach across the joins, so each part is searched on its
// own and the note (the costly part) only when the names did not match already.
class Search {
public:
  Search(std::string_view needle) : needle_(needle), spaced_(needle.find(' ') != std::string_view::npos) {}

  bool active() const { return !needle_.empty(); }
  bool in(std::string_view text) const { return text.find(needle_) != std::string_view::npos; }
  bool spaced() const { return spaced_; }

  bool joined(std::string_view note, std::string_view activity, std::string_view project,
              std::string_view customer)
  {
    buffer_.assign(note);
    for (std::string_view part : {activity, project, customer}) {
      buffer_ += ' ';
      buffer_ += part;
    }
    return in(buffer_);
  }

private:
  std::string_view needle_;
  bool spaced_;
  std::string buffer_;
};

} // namespace

std::string_view name(EntryStatus status)
{
  return statusNames(status);
}

bool offersActivity(const Activity& activity, std::string_view projectId)
{
  return projectId == "all" || !activity.projectId || *activity.projectId == projectId;
}

TimesheetFilter readTimesheetFilter(const RecordLookup& lookup, const Json& filter, Time now)
{
  TimesheetFilter read;
  if (!filter.is_object())
    return read;
  read.period = parsePeriodKind(textOr(filter, "period", "")).value_or(PeriodKind::month);
  if (read.period == PeriodKind::custom) {
    const auto from = parseLocalDate(textOr(filter, "from", ""));
    read.custom = CustomDays{from.value_or(localDateOf(now)), parseLocalDate(textOr(filter, "to", ""))};
  }
  read.customerId = textOr(filter, "customerId", "all");
  if (read.customerId != "none" && !lookup.customer(read.customerId))
    read.customerId = "all";
  read.projectId = textOr(filter, "projectId", "all");
  if (!lookup.project(read.projectId))
    read.projectId = "all";
  read.activityId = textOr(filter, "activityId", "all");
  if (read.activityId != "none") {
    const Activity* activity = lookup.activity(read.activityId);
    if (!activity || !offersActivity(*activity, read.projectId))
      read.activityId = "all";
  }
  read.status = statusNames.parse(textOr(filter, "status", "")).value_or(EntryStatus::all);
  read.search = textOr(filter, "search", "");
  return read;
}

Json toJson(const TimesheetFilter& filter)
{
  Json json{{"period", name(filter.period)},
            {"from", nullptr},
            {"to", nullptr},
            {"customerId", filter.customerId},
            {"projectId", filter.projectId},
            {"activityId", filter.activityId},
            {"status", name(filter.status)},
            {"search", filter.search}};
  if (filter.custom) {
    json["from"] = dateText(filter.custom->from);
    if (filter.custom->to)
      json["to"] = dateText(*filter.custom->to);
  }
  return json;
}

std::string_view SearchTexts::folded(std::string_view text)
{
  auto found = folded_.find(text);
  if (found == folded_.end())
    found = folded_.emplace(std::string(text), lowerGerman(text)).first;
  return found->second;
}

void SearchTexts::keepAtMost(std::size_t limit)
{
  if (folded_.size() > limit)
    folded_.clear();
}

namespace {

// Decides entry by entry what the filter lets through. The facts that many entries share (a
// project's customer and lower-cased names) are worked out once up front.
class EntryFilter {
public:
  EntryFilter(const RecordLookup& lookup, const I18n& i18n, const TimesheetFilter& filter, SearchTexts& texts)
      : filter_(filter), texts_(texts), needle_(lowerGerman(filter.search)), search_(needle_),
        unknownProject_(lowerGerman(i18n.t("timesheet.unknownProject"))),
        noActivity_(lowerGerman(i18n.t("timesheet.noActivity"))),
        unnamedActivity_(lowerGerman(i18n.t("names.unnamedActivity")))
  {
    const WorkspaceState& state = lookup.state();
    projects_.reserve(state.projects.size());
    for (const Project& project : state.projects) {
      ProjectFacts facts;
      facts.project = texts.folded(project.name);
      const Customer* customer = project.customerId ? lookup.customer(*project.customerId) : nullptr;
      if (customer)
        facts.customer = texts.folded(customer->name);
      if (filter.customerId == "none")
        facts.passes = customer == nullptr;
      else if (filter.customerId != "all")
        facts.passes = customer && customer->id == filter.customerId;
      facts.nameMatches = search_.in(facts.project) || search_.in(facts.customer);
      projects_.try_emplace(project.id, facts);
    }
    unknown_ = ProjectFacts{filter.customerId == "all" || filter.customerId == "none",
                            unknownProject_,
                            {},
                            search_.in(unknownProject_)};
    activities_.reserve(state.activities.size());
    for (const Activity& activity : state.activities) {
      const std::string_view folded = activity.name.empty() ? unnamedActivity_ : texts.folded(activity.name);
      activities_.try_emplace(activity.id, ActivityFacts{&activity, folded, search_.in(folded)});
    }
    none_ = ActivityFacts{nullptr, noActivity_, search_.in(noActivity_)};
  }

  bool accepts(const TimeEntry& entry)
  {
    if ((filter_.status == EntryStatus::open && entry.invoiced) ||
        (filter_.status == EntryStatus::invoiced && !entry.invoiced))
      return false;
    if (filter_.projectId != "all" && entry.projectId != filter_.projectId)
      return false;
    const auto project = projects_.find(entry.projectId);
    const ProjectFacts& projectFacts = project == projects_.end() ? unknown_ : project->second;
    if (!projectFacts.passes)
      return false;
    const ActivityFacts& activity = activityOf(entry);
    if (filter_.activityId == "none" && activity.activity)
      return false;
    if (filter_.activityId != "none" && filter_.activityId != "all" &&
        (!activity.activity || activity.activity->id != filter_.activityId))
      return false;
    if (!search_.active())
      return true;
    if (search_.spaced())
      return search_.joined(texts_.folded(entry.note), activity.name, projectFacts.project,
                            projectFacts.customer);
    return projectFacts.nameMatches || activity.nameMatches || search_.in(texts_.folded(entry.note));
  }

private:
  // The activity the entry's row shows: one that exists and is global or of the entry's project.
  const ActivityFacts& activityOf(const TimeEntry& entry) const
  {
    if (!entry.activityId)
      return none_;
    const auto found = activities_.find(*entry.activityId);
    if (found == activities_.end())
      return none_;
    const Activity& activity = *found->second.activity;
    return !activity.projectId || *activity.projectId == entry.projectId ? found->second : none_;
  }

  const TimesheetFilter& filter_;
  SearchTexts& texts_;
  std::string needle_;
  Search search_;
  std::string unknownProject_;
  std::string noActivity_;
  std::string unnamedActivity_;
  TextMap<ProjectFacts> projects_;
  ProjectFacts unknown_;
  TextMap<ActivityFacts> activities_;
  ActivityFacts none_;
};

} // namespace

TimesheetMatch matchTimesheet(const RecordLookup& lookup, const EntryIndex& index, const I18n& i18n,
                              const TimesheetFilter& filter, Time now, SearchTexts& texts)
{
  const WorkspaceState& state = lookup.state();
  texts.keepAtMost(2 * state.entries.size() + 4096);
  EntryFilter accepts(lookup, i18n, filter, texts);
  const TimeRange range = periodRange(filter.period, now, filter.custom);
  const auto& byStart = index.byStart();
  const auto first = byStart.lower_bound({range.start, 0});
  TimesheetMatch match;
  for (auto at = byStart.lower_bound({range.end, 0}); at != first;) {
    --at;
    const TimeEntry& entry = state.entries[at->second];
    if (accepts.accepts(entry)) {
      match.positions.push_back(at->second);
      match.totalMs += entry.durationMs;
    }
  }
  return match;
}

TimesheetMatch matchTimesheet(const RecordLookup& lookup, const I18n& i18n, const TimesheetFilter& filter,
                              Time now)
{
  const WorkspaceState& state = lookup.state();
  SearchTexts texts;
  EntryFilter accepts(lookup, i18n, filter, texts);
  const TimeRange range = periodRange(filter.period, now, filter.custom);
  // The order of the entry index: start time, then position; newest first.
  std::vector<std::pair<Time, std::size_t>> inRange;
  std::size_t position = 0;
  for (const TimeEntry& entry : state.entries) {
    if (range.contains(entry.startTime))
      inRange.emplace_back(entry.startTime, position);
    ++position;
  }
  std::sort(inRange.begin(), inRange.end(), std::greater<>());
  TimesheetMatch match;
  for (const auto& [start, at] : inRange) {
    const TimeEntry& entry = state.entries[at];
    if (accepts.accepts(entry)) {
      match.positions.push_back(at);
      match.totalMs += entry.durationMs;
    }
  }
  return match;
}

Json rowDecisions(const EntryRow& row, bool timerRunning, std::string_view lockedReason)
{
  Json reasons = Json::object();
  if (row.invoiced) {
    reasons["edit"] = lockedReason;
    reasons["delete"] = lockedReason;
  } else if (timerRunning) {
    reasons["edit"] = "entries.timerRunning";
  }
  if (timerRunning)
    reasons["restart"] = "errors.timerAlreadyRunning";
  else if (row.activityArchived)
    reasons["restart"] = "errors.activityArchived";
  Json can{{"edit", !reasons.contains("edit")},
           {"delete", !reasons.contains("delete")},
           {"restart", !reasons.contains("restart")}};
  return Json{
      {"selectable", !row.invoiced && !row.live}, {"can", std::move(can)}, {"reasons", std::move(reasons)}};
}

} // namespace tallyhour
