#pragma once

#include "core/i18n/i18n.hpp"
#include "core/model/model.hpp"
#include "core/store/position_cache.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tallyhour {

// One time entry as the timesheet, the calendar, statistics and the CSV export show it: the entry's
// own fields with the names, rates and billing facts of its project, customer and activity.
struct EntryRow {
  std::string entryId; // empty for the live row
  std::string projectId;
  Time startTime = 0;
  Time durationMs = 0;
  std::string note;
  bool billable = true;
  bool invoiced = false;
  std::optional<std::string> invoiceId;
  std::string projectName;
  std::optional<std::string> customerId;
  std::optional<std::string> customerName;
  // The entry's activity only when it exists and is global or of the entry's project.
  std::optional<std::string> activityId;
  std::string activityName;
  bool activityArchived = false;
  bool activityBillable = true;
  std::optional<double> activityHourlyRate;
  double hourlyRate = 0; // the project's
  double estimatedNetValue = 0;
  bool hasBillingSetup = false;
  // The running timer shown as a row: never invoiced, edited, selected or restarted.
  bool live = false;

  bool operator==(const EntryRow&) const = default;
};

// The projects, activities and customers of one state by id, each found in constant time. It holds a
// reference to the state, so it serves a snapshot on a worker as well as the store's state.
class RecordLookup {
public:
  explicit RecordLookup(const WorkspaceState& state) : state_(&state) {}

  const WorkspaceState& state() const { return *state_; }
  const Project* project(std::string_view id) const;
  const Activity* activity(std::string_view id) const;
  const Customer* customer(std::string_view id) const;
  // The activity an entry of `projectId` shows: one that exists and is global or of that project.
  const Activity* activityOf(const std::optional<std::string>& activityId, std::string_view projectId) const;
  // The same as positions in the state's lists, for tables that hold a fact per record.
  std::optional<std::size_t> projectPosition(std::string_view id) const;
  std::optional<std::size_t> activityPositionOf(const std::optional<std::string>& activityId,
                                                std::string_view projectId) const;
  // The customer of a project (nullptr for none, one that does not exist, or no project).
  const Customer* customerOf(const Project* project) const;

private:
  const WorkspaceState* state_;
  PositionCache<ProjectList> projects_;
  PositionCache<ActivityList> activities_;
  PositionCache<CustomerList> customers_;
};

// The names a row shows for its project and activity, with the texts for a project that is gone, no
// activity and an unnamed activity looked up once: for writing many rows without building each.
class RowNames {
public:
  explicit RowNames(const I18n& i18n);

  std::string_view project(const Project* project) const;
  std::string_view activity(const Activity* activity) const;

private:
  std::string unknownProject_;
  std::string noActivity_;
  std::string unnamedActivity_;
};

// The project's hourly rate a row uses: 0 without a project or a usable rate.
double projectHourlyRate(const Project* project);

EntryRow entryRow(const RecordLookup& lookup, const I18n& i18n, const TimeEntry& entry);
// The running timer as a row at `now`.
EntryRow liveRow(const RecordLookup& lookup, const I18n& i18n, const ActiveTimer& timer, Time now);

Json toJson(const EntryRow& row);

} // namespace tallyhour
