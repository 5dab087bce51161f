#include "core/timesheet/timesheet_query.hpp"

#include "core/base/enum_names.hpp"
#include "core/base/text.hpp"

#include <algorithm>
#include <optional>

namespace tallyhour {
namespace {

constexpr auto statusNames = enumNames<EntryStatus>("all", "open", "invoiced");

std::string textOr(const Json& filter, std::string_view key, std::string fallback)
{
  const auto found = filter.find(key);
  return found != filter.end() && found->is_string() ? found->get<std::string>() : std::move(fallback);
}

// The search runs on the row's text: note, activity, project and customer name joined with spaces,
// each lower-cased. A search without a space cannot reach across the joins, so each part is searched
// on its own. An ASCII search looks into the notes without lower-casing them.
class Search {
public:
  Search(std::string_view search, SearchTexts& texts)
      : needle_(lowerGerman(search)), spaced_(needle_.find(' ') != std::string::npos), texts_(texts)
  {
    if (isAscii(needle_))
      asciiNeedle_.emplace(needle_);
  }

  bool active() const { return !needle_.empty(); }
  bool spaced() const { return spaced_; }
  // In a text lower-cased already.
  bool in(std::string_view folded) const { return folded.find(needle_) != std::string_view::npos; }
  bool inNote(std::string_view note) { return asciiNeedle_ ? asciiNeedle_->in(note) : in(foldedNote(note)); }

  bool inJoined(std::string_view note, std::string_view activity, std::string_view project,
                std::string_view customer)
  {
    buffer_.assign(foldedNote(note));
    for (std::string_view part : {activity, project, customer}) {
      buffer_ += ' ';
      buffer_ += part;
    }
    return in(buffer_);
  }

  // A record's name lower-cased, valid for the query.
  std::string_view foldedName(std::string_view name) { return texts_.folded(name); }

private:
  // Notes are many, so only those that need the full lower-casing are kept across queries.
  std::string_view foldedNote(std::string_view note)
  {
    if (!isAscii(note))
      return texts_.folded(note);
    note_ = lowerGerman(note);
    return note_;
  }

  std::string needle_;
  bool spaced_;
  std::optional<LowerAsciiSearch> asciiNeedle_;
  SearchTexts& texts_;
  std::string note_;
  std::string buffer_;
};

// The facts of a project that every one of its entries shares, worked out once per query.
struct ProjectFacts {
  bool passes = true; // the customer filter lets its entries through
  // The lower-cased names, when searching.
  std::string_view project;
  std::string_view customer;
  bool nameMatches = false; // project or customer name holds the search on its own
};

struct ActivityFacts {
  bool passes = true;    // the activity filter lets its entries through
  std::string_view name; // lower-cased, when searching
  bool nameMatches = false;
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
    // Days the page has not sent yet are this month up to today; a "to" it sent that is no date
    // leaves just the "from" day.
    const LocalDate today = localDateOf(now);
    const auto from = parseLocalDate(textOr(filter, "from", ""));
    const auto to = filter.contains("to") && !filter["to"].is_null()
                        ? parseLocalDate(textOr(filter, "to", ""))
                        : std::optional<LocalDate>(today);
    read.custom = CustomDays{from.value_or(LocalDate{today.year, today.month, 1}), to};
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

// Whether a record passes a filter choice of "all", "none" (no record) or a record's id.
template <class Record> bool passesChoice(std::string_view chosen, const Record* record)
{
  if (chosen == "all")
    return true;
  if (chosen == "none")
    return record == nullptr;
  return record && record->id == chosen;
}

// Decides entry by entry what the filter lets through. What many entries share (a project's customer,
// the lower-cased names, whether a record passes the filters) is worked out once up front per
// project and activity; an entry's records are looked up only when a filter or the search needs them.
class EntryFilter {
public:
  EntryFilter(const RecordLookup& lookup, const I18n& i18n, const TimesheetFilter& filter, SearchTexts& texts)
      : lookup_(lookup), filter_(filter), search_(filter.search, texts),
        filtersCustomer_(filter.customerId != "all"), filtersActivity_(filter.activityId != "all")
  {
    const WorkspaceState& state = lookup.state();
    const RowNames names(i18n);
    projects_.reserve(state.projects.size());
    for (const Project& project : state.projects)
      projects_.push_back(projectFacts(&project, names));
    unknown_ = projectFacts(nullptr, names);
    activities_.reserve(state.activities.size());
    for (const Activity& activity : state.activities)
      activities_.push_back(activityFacts(&activity, names));
    none_ = activityFacts(nullptr, names);
    const auto matches = [](const auto& facts) { return facts.nameMatches; };
    projectNamesMatch_ = unknown_.nameMatches || std::ranges::any_of(projects_, matches);
    activityNamesMatch_ = none_.nameMatches || std::ranges::any_of(activities_, matches);
  }

  bool accepts(const TimeEntry& entry)
  {
    if ((filter_.status == EntryStatus::open && entry.invoiced) ||
        (filter_.status == EntryStatus::invoiced && !entry.invoiced))
      return false;
    if (filter_.projectId != "all" && entry.projectId != filter_.projectId)
      return false;
    if (filtersCustomer_ && !projectOf(entry).passes)
      return false;
    if (filtersActivity_ && !activityOf(entry).passes)
      return false;
    if (!search_.active())
      return true;
    if (search_.spaced()) {
      const ProjectFacts& project = projectOf(entry);
      return search_.inJoined(entry.note, activityOf(entry).name, project.project, project.customer);
    }
    return search_.inNote(entry.note) || (projectNamesMatch_ && projectOf(entry).nameMatches) ||
           (activityNamesMatch_ && activityOf(entry).nameMatches);
  }

private:
  ProjectFacts projectFacts(const Project* project, const RowNames& names)
  {
    ProjectFacts facts;
    const Customer* customer = lookup_.customerOf(project);
    facts.passes = passesChoice(filter_.customerId, customer);
    if (search_.active()) {
      facts.project = search_.foldedName(names.project(project));
      if (customer)
        facts.customer = search_.foldedName(customer->name);
      facts.nameMatches = search_.in(facts.project) || search_.in(facts.customer);
    }
    return facts;
  }

  ActivityFacts activityFacts(const Activity* activity, const RowNames& names)
  {
    ActivityFacts facts;
    facts.passes = passesChoice(filter_.activityId, activity);
    if (search_.active()) {
      facts.name = search_.foldedName(names.activity(activity));
      facts.nameMatches = search_.in(facts.name);
    }
    return facts;
  }

  const ProjectFacts& projectOf(const TimeEntry& entry) const
  {
    const auto position = lookup_.projectPosition(entry.projectId);
    return position ? projects_[*position] : unknown_;
  }

  // The activity the entry's row shows.
  const ActivityFacts& activityOf(const TimeEntry& entry) const
  {
    const auto position = lookup_.activityPositionOf(entry.activityId, entry.projectId);
    return position ? activities_[*position] : none_;
  }

  const RecordLookup& lookup_;
  const TimesheetFilter& filter_;
  Search search_;
  bool filtersCustomer_;
  bool filtersActivity_;
  std::vector<ProjectFacts> projects_;
  ProjectFacts unknown_;
  std::vector<ActivityFacts> activities_;
  ActivityFacts none_;
  bool projectNamesMatch_ = false;
  bool activityNamesMatch_ = false;
};

} // namespace

TimesheetMatch matchTimesheet(const RecordLookup& lookup, const I18n& i18n, const TimesheetFilter& filter,
                              Time now, SearchTexts& texts)
{
  const WorkspaceState& state = lookup.state();
  texts.keepAtMost(2 * state.entries.size() + 4096);
  EntryFilter accepts(lookup, i18n, filter, texts);
  const TimeRange range = periodRange(filter.period, now, filter.custom);
  // One walk over the list in storage order, then the order of the entry index (start time, then
  // position), newest first.
  std::vector<std::pair<Time, std::size_t>> found;
  TimesheetMatch match;
  std::size_t position = 0;
  for (const TimeEntry& entry : state.entries) {
    if (range.contains(entry.startTime) && filter.tags.matches(entry) && accepts.accepts(entry)) {
      found.emplace_back(entry.startTime, position);
      match.totalMs += entry.durationMs;
    }
    ++position;
  }
  // Entries are mostly added in start order, and then there is nothing to sort.
  if (!std::ranges::is_sorted(found))
    std::ranges::sort(found);
  match.positions.reserve(found.size());
  for (auto at = found.rbegin(); at != found.rend(); ++at)
    match.positions.push_back(at->second);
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
