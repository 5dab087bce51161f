/*
 * Turns time entries and the running timer into display rows carrying project, customer and
 * activity names, rates and an estimated value, and renders a row as JSON. RecordLookup finds
 * records by id through position caches over the state it holds. RowNames keeps the translated
 * fallback names, and describe fills the shared fields for both entryRow and liveRow. A missing
 * record leaves the row fields taken from it unset and shows a fallback name.
 */
#include "core/timesheet/entry_row.hpp"

#include "core/base/durations.hpp"

#include <cmath>

namespace tallyhour {
namespace {

// Looks the id up through the position cache; an unknown id gives null.
template <class Record, class List>
const Record* findIn(const PositionCache<List>& cache, const List& list, std::string_view id)
{
  const auto position = cache.find(list, id);
  return position ? &list[*position] : nullptr;
}

// An empty optional becomes JSON null rather than an empty string.
Json optionalJson(const std::optional<std::string>& value)
{
  return value ? Json(*value) : Json(nullptr);
}

// The fields a row takes from its project, customer and activity, for an entry or the timer alike.
void describe(EntryRow& row, const RecordLookup& lookup, const I18n& i18n,
              const std::optional<std::string>& activityId)
{
  const RowNames names(i18n);
  const Project* project = lookup.project(row.projectId);
  row.projectName = names.project(project);
  if (const Customer* customer = lookup.customerOf(project)) {
    row.customerId = customer->id;
    row.customerName = customer->name;
  }
  // An activity tied to another project counts as none, so the row shows the no-activity name.
  const Activity* activity = lookup.activityOf(activityId, row.projectId);
  row.activityName = names.activity(activity);
  if (activity) {
    row.activityId = activity->id;
    row.activityArchived = activity->archived;
    row.activityBillable = activity->billable;
    row.activityHourlyRate = activity->hourlyRate;
  }
  row.hourlyRate = projectHourlyRate(project);
  // The value is the duration in hours times the project's rate, and 0 for a non-billable row. For
  // example, 90 minutes at a rate of 80 gives 1.5 × 80 = 120. The activity's own rate is copied to
  // the row but not used here.
  row.estimatedNetValue = row.billable ? static_cast<double>(row.durationMs) / msPerHour * row.hourlyRate : 0;
  // Billing setup needs all three: a billable row, a positive project rate and a known customer.
  row.hasBillingSetup = row.billable && row.hourlyRate > 0 && row.customerId.has_value();
}

} // namespace

const Project* RecordLookup::project(std::string_view id) const
{
  return findIn<Project>(projects_, state_->projects, id);
}

const Activity* RecordLookup::activity(std::string_view id) const
{
  return findIn<Activity>(activities_, state_->activities, id);
}

const Customer* RecordLookup::customer(std::string_view id) const
{
  return findIn<Customer>(customers_, state_->customers, id);
}

const Activity* RecordLookup::activityOf(const std::optional<std::string>& activityId,
                                         std::string_view projectId) const
{
  const auto position = activityPositionOf(activityId, projectId);
  return position ? &state_->activities[*position] : nullptr;
}

std::optional<std::size_t> RecordLookup::projectPosition(std::string_view id) const
{
  return projects_.find(state_->projects, id);
}

// No activity id, an unknown id, or an activity tied to another project gives nothing; an activity
// without a project fits any project.
std::optional<std::size_t> RecordLookup::activityPositionOf(const std::optional<std::string>& activityId,
                                                            std::string_view projectId) const
{
  if (!activityId)
    return std::nullopt;
  const auto position = activities_.find(state_->activities, *activityId);
  if (!position)
    return std::nullopt;
  const Activity& activity = state_->activities[*position];
  if (activity.projectId && *activity.projectId != projectId)
    return std::nullopt;
  return position;
}

const Customer* RecordLookup::customerOf(const Project* project) const
{
  return project && project->customerId ? customer(*project->customerId) : nullptr;
}

// The fallback names are translated once, and project() and activity() return views into them or
// into the record names.
RowNames::RowNames(const I18n& i18n)
    : unknownProject_(i18n.t("timesheet.unknownProject")), noActivity_(i18n.t("timesheet.noActivity")),
      unnamedActivity_(i18n.t("names.unnamedActivity"))
{
}

std::string_view RowNames::project(const Project* project) const
{
  return project ? std::string_view(project->name) : unknownProject_;
}

std::string_view RowNames::activity(const Activity* activity) const
{
  if (!activity)
    return noActivity_;
  // An activity with an empty name shows the unnamed placeholder, which differs from the name
  // shown when no activity is found.
  return activity->name.empty() ? unnamedActivity_ : std::string_view(activity->name);
}

double projectHourlyRate(const Project* project)
{
  // A missing project, or a rate that is NaN or infinite, gives 0.
  return project && std::isfinite(project->hourlyRate) ? project->hourlyRate : 0;
}

EntryRow entryRow(const RecordLookup& lookup, const I18n& i18n, const TimeEntry& entry)
{
  EntryRow row;
  row.entryId = entry.id;
  row.projectId = entry.projectId;
  row.startTime = entry.startTime;
  row.durationMs = entry.durationMs;
  row.note = entry.note;
  row.billable = entry.billable;
  row.invoiced = entry.invoiced;
  row.invoiceId = entry.invoiceId;
  describe(row, lookup, i18n, entry.activityId);
  return row;
}

EntryRow liveRow(const RecordLookup& lookup, const I18n& i18n, const ActiveTimer& timer, Time now)
{
  EntryRow row;
  row.projectId = timer.projectId;
  row.startTime = timer.startedAt;
  // The live duration is clamped at 0 when the clock reads earlier than the start. The row takes
  // no entry id or invoice fields.
  row.durationMs = std::max<Time>(0, now - timer.startedAt);
  row.note = timer.note;
  row.billable = timer.billable;
  row.live = true;
  describe(row, lookup, i18n, timer.activityId);
  return row;
}

// Optional strings and the activity rate become null when absent; every other field is written as
// it is.
Json toJson(const EntryRow& row)
{
  return Json{{"entryId", row.entryId},
              {"projectId", row.projectId},
              {"startTime", row.startTime},
              {"durationMs", row.durationMs},
              {"note", row.note},
              {"billable", row.billable},
              {"invoiced", row.invoiced},
              {"invoiceId", optionalJson(row.invoiceId)},
              {"projectName", row.projectName},
              {"customerId", optionalJson(row.customerId)},
              {"customerName", optionalJson(row.customerName)},
              {"activityId", optionalJson(row.activityId)},
              {"activityName", row.activityName},
              {"activityArchived", row.activityArchived},
              {"activityBillable", row.activityBillable},
              {"activityHourlyRate", row.activityHourlyRate ? Json(*row.activityHourlyRate) : Json(nullptr)},
              {"hourlyRate", row.hourlyRate},
              {"estimatedNetValue", row.estimatedNetValue},
              {"hasBillingSetup", row.hasBillingSetup},
              {"live", row.live}};
}

} // namespace tallyhour
