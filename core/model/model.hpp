#pragma once

#include "core/base/cow_list.hpp"
#include "core/base/shared_value.hpp"
#include "core/json/json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tallyhour {

// Milliseconds since the Unix epoch, or a duration in milliseconds.
using Time = std::int64_t;

inline constexpr int workspaceVersion = 6;

enum class ActivityScope { project, global, mixed };
enum class BudgetUnit { hours, money };
enum class BudgetPeriod { total, monthly };
enum class RepeatFrequency { daily, weekdays, weekly };
enum class HeaderClockStyle { analog, digital };
enum class TimeInputMode { select, native };
enum class LiveHelpMode { compact, detailed };
enum class RoundingMode { nearest, up };
enum class Currency { EUR, USD };

struct Customer {
  std::string id;
  std::string name;
  std::string address;
  std::string email;
  std::string number;
  Time createdAt = 0;
  bool managed = false;

  bool operator==(const Customer&) const = default;
};

struct Budget {
  double amount = 0;
  BudgetUnit unit = BudgetUnit::hours;
  BudgetPeriod period = BudgetPeriod::total;

  bool operator==(const Budget&) const = default;
};

struct Project {
  std::string id;
  std::string name;
  std::optional<std::string> color;
  std::optional<std::string> defaultActivityId;
  Time createdAt = 0;
  double hourlyRate = 0;
  std::optional<Budget> budget;
  std::optional<std::string> customerId;
  bool managed = false;
  bool archived = false;

  bool operator==(const Project&) const = default;
};

struct Activity {
  std::string id;
  std::optional<std::string> projectId; // nullopt: a global activity
  std::string name;
  bool billable = true;
  std::optional<double> hourlyRate; // nullopt: the project's rate applies
  bool archived = false;
  Time createdAt = 0;
  std::optional<Time> updatedAt;
  bool managed = false;

  bool operator==(const Activity&) const = default;
};

struct TimeEntry {
  std::string id;
  std::string projectId;
  std::optional<std::string> activityId;
  Time startTime = 0;
  Time durationMs = 0;
  std::string note;
  bool billable = true;
  Time createdAt = 0;
  std::optional<Time> updatedAt;
  bool invoiced = false;
  std::optional<std::string> invoiceId;
  bool externalLock = false;
  bool managed = false;
  std::string managedGroup; // written only for managed entries

  bool operator==(const TimeEntry&) const = default;
};

struct ActiveTimer {
  std::string projectId;
  std::optional<std::string> activityId;
  Time startedAt = 0;
  std::string note;
  bool billable = true;

  bool operator==(const ActiveTimer&) const = default;
};

struct BlockedRepeat {
  RepeatFrequency freq = RepeatFrequency::daily;
  std::vector<int> weekdays;        // 0 = Monday … 6 = Sunday; only for weekly series
  std::optional<std::string> until; // YYYY-MM-DD of the last day

  bool operator==(const BlockedRepeat&) const = default;
};

struct BlockedArea {
  std::string id;
  Time startTime = 0;
  Time durationMs = 0;
  std::string label;
  bool locked = false;
  std::optional<BlockedRepeat> repeat;
  std::vector<std::string> exceptions; // YYYY-MM-DD, sorted, distinct

  bool operator==(const BlockedArea&) const = default;
};

// The longest payment term a company profile keeps.
inline constexpr std::int64_t kMaxPaymentTermDays = 100'000;

struct CompanyProfile {
  std::string name;
  std::string logo;
  std::string address;
  std::string vatId;
  std::string email;
  std::string phone;
  std::string iban;
  std::string bic;
  std::string bank;
  bool smallBusiness = false;
  double vatRate = 19;
  std::string invoiceNumberPrefix;
  std::int64_t nextInvoiceNumber = 1;
  std::int64_t paymentTermDays = 14; // whole days, at most kMaxPaymentTermDays
  RoundingMode roundingMode = RoundingMode::nearest;
  int invoiceInlineItemLimit = 8;
  Currency currency = Currency::EUR;

  bool operator==(const CompanyProfile&) const = default;
};

struct LiveHelpSettings {
  bool enabled = true;
  LiveHelpMode mode = LiveHelpMode::compact;
  double delayMs = 450;
  bool showDisabledHints = true;

  bool operator==(const LiveHelpSettings&) const = default;
};

struct AppSettings {
  bool onboardingCompleted = false;
  bool confirmEntryDelete = true;
  bool showCalendarJump = true;
  bool showHeaderClock = true;
  HeaderClockStyle headerClockStyle = HeaderClockStyle::analog;
  bool headerActionsCollapsed = false;
  bool collapseRepeatedNotes = true;
  bool timesheetTwoColumns = false;
  bool idleNudgeEnabled = true;
  std::int64_t idleNudgeMinutes = 15;
  TimeInputMode timeInputMode = TimeInputMode::select;
  std::string timePickerMinTime = "06:00";
  std::string timePickerMaxTime = "22:00";
  int timePickerMinuteStep = 15;
  LiveHelpSettings liveHelp;
  int workdayStartMinutes = 480;
  int workdayEndMinutes = 1020;
  bool backupReminderEnabled = true;
  bool encryptBackups = true;
  int backupReminderDays = 14;
  Time lastBackupAt = 0;
  Time backupReminderDismissedAt = 0;

  bool operator==(const AppSettings&) const = default;
};

// The collections of a workspace copy in constant time and clone only the chunk a change touches
// (see CowList), so a snapshot for the save thread costs next to nothing. Chunk sizes follow record
// weight: an invoice with its items is about a hundred times larger than an entry.
using ProjectList = CowList<Project, 128>;
using ActivityList = CowList<Activity, 128>;
using EntryList = CowList<TimeEntry, 256>;
using CustomerList = CowList<Customer, 128>;
using InvoiceList = CowList<Json, 8>; // invoice records, kept member for member
using BlockedAreaList = CowList<BlockedArea, 64>;
using PluginRecordList = CowList<Json, 64>; // records with string ids

// Maps that keep their members in insertion order, as they were stored.
using PluginCollections = nlohmann::ordered_map<std::string, PluginRecordList>; // collection → records
using PluginDataMap = nlohmann::ordered_map<std::string, PluginCollections>;    // plugin id → collections

// Shared between copies of a state until one of them changes (see SharedValue).
struct PluginStore {
  SharedValue<Json> enabled{Json::object()};  // plugin id → boolean
  SharedValue<Json> settings{Json::object()}; // plugin id → free-form object
  SharedValue<PluginDataMap> data;

  bool operator==(const PluginStore&) const = default;
};

struct WorkspaceState {
  ActivityScope activityScope = ActivityScope::global;
  std::optional<std::string> selectedProjectId;
  ProjectList projects;
  ActivityList activities;
  EntryList entries;
  std::optional<ActiveTimer> activeTimer;
  CustomerList customers;
  InvoiceList invoices;
  BlockedAreaList blockedAreas;
  CompanyProfile company;
  AppSettings settings;
  PluginStore plugins;

  bool operator==(const WorkspaceState&) const = default;
};

// The top-level keys of a stored workspace document, in the order they are written.
enum class StateKey {
  version,
  activityScope,
  selectedProjectId,
  projects,
  activities,
  entries,
  activeTimer,
  customers,
  invoices,
  blockedAreas,
  company,
  settings,
  plugins,
};
inline constexpr int stateKeyCount = 13;
std::string_view stateKeyName(StateKey key);

} // namespace tallyhour

namespace tallyhour {

// Stored names of the enumerations, exactly as they appear in workspace documents.
std::string_view name(ActivityScope value);
std::string_view name(BudgetUnit value);
std::string_view name(BudgetPeriod value);
std::string_view name(RepeatFrequency value);
std::string_view name(HeaderClockStyle value);
std::string_view name(TimeInputMode value);
std::string_view name(LiveHelpMode value);
std::string_view name(RoundingMode value);
std::string_view name(Currency value);

// The eight project colours in palette order; anything else means "no colour".
inline constexpr std::string_view projectColors[] = {"red",  "orange", "yellow", "green",
                                                     "teal", "blue",   "purple", "pink"};

} // namespace tallyhour
