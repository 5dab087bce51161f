#pragma once

#include "core/base/clock.hpp"
#include "core/base/ids.hpp"
#include "core/calendar/occurrences.hpp"
#include "core/i18n/i18n.hpp"
#include "core/model/model.hpp"
#include "core/store/entry_index.hpp"
#include "core/store/invoice_index.hpp"
#include "core/store/plugin_record_index.hpp"
#include "core/store/position_cache.hpp"
#include "core/store/state_change.hpp"
#include "core/workspaces/capabilities.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour {

class StoreTransaction;

enum class BudgetHealth { ok, warn, over };

struct BudgetStatus {
  BudgetUnit unit;
  BudgetPeriod period;
  double amount;
  double consumed;
  double remaining;
  double ratio;
  long long pct;
  double fillPct;
  BudgetHealth status;
  bool needsRate;
};

struct MasterDataSyncCounts {
  int added = 0;
  int updated = 0;
  int archived = 0;
  bool operator==(const MasterDataSyncCounts&) const = default;
};

struct EntrySyncCounts {
  int added = 0;
  int updated = 0;
  int removed = 0;
  int locked = 0;
  bool operator==(const EntrySyncCounts&) const = default;
};

struct LockSyncCounts {
  int locked = 0;
  int unlocked = 0;
  bool operator==(const LockSyncCounts&) const = default;
};

struct NewCustomer {
  std::string name;
  std::string address;
  std::string email;
  std::string number;
};

// What starting a timer takes: the note, the chosen activity ("" for none) and, when the user set
// it, the billability (else the default of project and activity).
struct TimerStart {
  std::string note;
  std::string activityId;
  std::optional<bool> billable;
};

// A manual entry as the form sends it; `activityId` "" for none, `billable` nullopt for the default.
struct NewEntry {
  std::string projectId;
  std::string activityId;
  Time startTime = 0;
  Time durationMs = 0;
  std::string note;
  std::optional<bool> billable;
};

// New times for an entry in `reshapeEntries`; a note, when given, replaces the entry's.
struct EntryReshape {
  std::string id;
  Time startTime = 0;
  Time durationMs = 0;
  std::optional<std::string> note;
};

// What a batch did: the entries it changed (or removed) and how many listed ids it left out
// because they were missing or invoiced.
struct EntryBatchResult {
  std::vector<TimeEntry> changed;
  int skipped = 0;
};

// What adding many entries at once did: the entries made, in the order given, and how many of the
// new entries were refused, with the first refusal.
struct EntriesAdded {
  std::vector<TimeEntry> added;
  std::size_t refused = 0;
  std::optional<Error> firstRefusal;
};

// A new entry made from the part of another one that lay behind the fitted entry. `sourceId` names
// that entry, so whatever hangs on it (tags) can follow to the tail.
struct FitTail {
  TimeEntry entry;
  std::string sourceId;
};

// A timer that enforcement stopped where a blocked occurrence began.
struct BlockedStop {
  TimeEntry entry;
  Occurrence occurrence;
};

struct FitResult {
  std::vector<TimeEntry> updated; // shortened entries, the heads of split ones included
  std::vector<FitTail> created;
  std::vector<TimeEntry> removed;
  std::vector<std::string> locked; // invoiced entries that overlap and stay as they are
};

// The single owner of the active workspace's state. Every operation validates first and changes
// nothing when it refuses (the one documented exception is `updateProject`); after a change the
// listener learns which top-level keys changed, which drives persistence and the views.
// Refusals carry the translated user text; plugin-data refusals carry untranslated developer text.
class WorkspaceStore {
public:
  struct Services {
    const Clock& clock;
    IdGenerator& ids;
    const I18n& i18n;
    // Decides which operations the workspace allows: each one checks its capability itself.
    WorkspaceType type = WorkspaceType::self_managed;
  };
  using ChangeListener = std::function<void(const StateChange&)>;
  using FlagListener = std::function<void()>;

  WorkspaceStore(WorkspaceState state, Services services);

  const WorkspaceState& state() const { return state_; }
  // The entries by id, project, activity and start time, current with every change.
  const EntryIndex& entryIndex() const { return entryIndex_; }
  // The invoices by id, project, number range and issue order, current with every change.
  const InvoiceIndex& invoiceIndex() const { return invoiceIndex_; }
  // The plugin records by collection and id, current with every change.
  const PluginRecordIndex& pluginRecordIndex() const { return pluginRecordIndex_; }
  // The views' listener. Further listeners (persistence) are added beside it and hear every change
  // after it.
  void setChangeListener(ChangeListener listener) { onChange_ = std::move(listener); }
  using ListenerId = std::size_t;
  ListenerId addChangeListener(ChangeListener listener);
  void removeChangeListener(ListenerId id);

  // Takes over a state that another window wrote (already normalised): every top-level key that
  // differs replaces ours, and the change is published marked external. Returns that change.
  StateChange applyExternalState(WorkspaceState incoming);
  // The same in two steps, so the costly part runs off the owner's thread: `prepareExternalState`
  // (any thread, on a snapshot of the state) compares and indexes; `adoptPrepared` (owner's thread)
  // takes the result over in constant time, unless the store changed since the snapshot: then it
  // refuses (false) and the caller prepares again.
  struct PreparedState {
    WorkspaceState incoming;
    StateChange differing;
    std::optional<EntryIndex> entryIndex;               // when the entries differ
    std::optional<InvoiceIndex> invoiceIndex;           // when the invoices differ
    std::optional<PluginRecordIndex> pluginRecordIndex; // when the plugin data differ
    std::uint64_t basedOn = 0;                          // version() of the snapshot
  };
  static PreparedState prepareExternalState(const WorkspaceState& snapshot, std::uint64_t version,
                                            WorkspaceState incoming);
  bool adoptPrepared(PreparedState prepared);
  // Replaces the whole state (already normalised) with one of the user's choosing, a restored
  // backup: like an external state, but published as an own change, so persistence saves it.
  StateChange replaceAll(WorkspaceState incoming);
  // The same with a state prepared off the owner's thread; refuses (false, `prepared` untouched)
  // when the store changed since its snapshot. On success `prepared` holds what was replaced, so
  // that the caller decides where that much memory is freed.
  bool replacePrepared(PreparedState& prepared);
  // Counts published changes: equal versions mean an unchanged state.
  std::uint64_t version() const { return version_; }

  bool persistFailed() const { return persistFailed_; }
  bool storageDegraded() const { return storageDegraded_; }
  void setPersistFailed(bool failed);
  void setStorageDegraded(bool degraded);
  void setFlagListener(FlagListener listener) { onFlags_ = std::move(listener); }

  // For the operations of the areas built on the core (billing): the translated refusal, the
  // capability check, the services and the plugin hooks.
  Error error(std::string_view code, TextParams params = {}) const;
  // The refusal `capabilityMissing` when the workspace's type does not offer the capability.
  std::optional<Error> missingCapability(std::string_view capability) const;
  const Clock& clock() const { return services_.clock; }
  IdGenerator& ids() const { return services_.ids; }
  const I18n& i18n() const { return services_.i18n; }
  void emitHook(std::string_view name, const Json& payload) const;

  // ---- derived values
  const Project* selectedProject() const;
  std::vector<const TimeEntry*> selectedEntries() const; // newest start first
  const Project* findProject(std::string_view id) const;
  [[nodiscard]] Result<const Project*> requireProject(std::string_view id) const;
  const Activity* findActivity(std::string_view id) const;
  // The activity id to use for a project: nullopt for an empty id, else the id when the activity
  // exists, belongs to the project and (unless allowed) is not archived.
  [[nodiscard]] Result<std::optional<std::string>> resolveActivityForProject(std::string_view activityId,
                                                                             std::string_view projectId,
                                                                             bool allowArchived) const;
  bool getBillableDefault(std::string_view projectId, std::string_view activityId) const;
  bool activityBelongsTo(const Activity& activity, std::string_view projectId) const;
  bool hasInvoicedEntries(std::string_view projectId) const;
  Time getProjectTotal(std::string_view projectId) const;
  std::optional<BudgetStatus> getProjectBudgetStatus(std::string_view projectId) const;
  std::optional<Customer> getProjectCustomer(std::string_view projectId) const;
  // How many projects name each customer. Worked out on the first call after the projects changed.
  const TextMap<int>& customerProjectCounts() const;
  std::vector<Activity> getProjectActivities(std::string_view projectId, bool includeArchived) const;
  std::optional<Activity> getEntryActivity(std::string_view entryId) const;
  const Customer* findCustomer(std::string_view id) const;
  const TimeEntry* findEntry(std::string_view id) const;
  // The summed durations of a project's entries that start in [from, to).
  Time getProjectTotalBetween(std::string_view projectId, Time from, Time to) const;
  // The current calendar month in local time: [start, end) in ms.
  std::pair<Time, Time> currentMonth() const;
  // A budget's status with the bounds of the current month given, so a view of many projects
  // works them out once.
  std::optional<BudgetStatus> getProjectBudgetStatus(const Project& project, Time monthStart,
                                                     Time monthEnd) const;

  // ---- projects and selection
  [[nodiscard]] Result<Project> addProject(std::string_view name);
  [[nodiscard]] Result<Project> cloneProject(std::string_view projectId);
  // `changes` holds any of: name, color, defaultActivityId, hourlyRate, budget, customerId.
  [[nodiscard]] Result<Project> updateProject(std::string_view projectId, const Json& changes);
  // Puts the project right before `beforeProjectId`, or last when that is nullopt. Naming the
  // neighbour, not a position, keeps hidden (archived) projects out of the caller's arithmetic.
  [[nodiscard]] Result<std::vector<Project>> moveProject(std::string_view projectId,
                                                         std::optional<std::string_view> beforeProjectId);
  [[nodiscard]] Result<void> selectProject(std::string_view projectId);
  [[nodiscard]] Result<void> deleteProject(std::string_view projectId);

  // ---- activities
  [[nodiscard]] Result<ActivityScope> setActivityScope(std::string_view scope);
  // `hourlyRate`: null or "" for the project's rate, else a number.
  [[nodiscard]] Result<Activity> addActivity(std::string_view projectId, std::string_view name,
                                             std::optional<bool> billable, const Json& hourlyRate);
  // `changes` holds any of: name, billable, hourlyRate, archived.
  [[nodiscard]] Result<Activity> updateActivity(std::string_view activityId, const Json& changes);
  [[nodiscard]] Result<Activity> archiveActivity(std::string_view activityId);
  [[nodiscard]] Result<void> deleteActivity(std::string_view activityId);
  [[nodiscard]] Result<int> removeUnusedProjectActivities();

  // ---- customers, company, settings
  [[nodiscard]] Result<Customer> addCustomer(const NewCustomer& customer);
  // `changes` holds any of: name, address, email, number.
  [[nodiscard]] Result<Customer> updateCustomer(std::string_view customerId, const Json& changes);
  [[nodiscard]] Result<void> deleteCustomer(std::string_view customerId);
  [[nodiscard]] Result<CompanyProfile> saveCompany(const Json& changes);
  AppSettings saveSettings(const Json& changes);

  // ---- plugin data
  [[nodiscard]] Result<Json> getPluginSettings(std::string_view pluginId) const;
  [[nodiscard]] Result<void> setPluginEnabled(std::string_view pluginId, bool on);
  [[nodiscard]] Result<void> setPluginSettings(std::string_view pluginId, Json settings);
  // Changes a plugin's settings in place (an empty object when it has none or they are not one).
  [[nodiscard]] Result<void> updatePluginSettings(std::string_view pluginId,
                                                  const std::function<void(Json& settings)>& change);
  [[nodiscard]] Result<Json> getPluginData(std::string_view pluginId, std::string_view collection) const;
  [[nodiscard]] Result<Json> setPluginData(std::string_view pluginId, std::string_view collection,
                                           const Json& records);
  [[nodiscard]] Result<Json> putPluginRecord(std::string_view pluginId, std::string_view collection,
                                             const Json& record);
  [[nodiscard]] Result<bool> removePluginRecord(std::string_view pluginId, std::string_view collection,
                                                std::string_view recordId);

  // ---- blocked areas
  // `area` holds startTime, durationMs, label, locked and repeat; it gets a new id and no exceptions.
  // A series whose `until` lies before its first day is refused (`blockedAreaEndsBeforeStart`), here
  // and in the update.
  [[nodiscard]] Result<BlockedArea> addBlockedArea(const Json& area);
  // `changes` holds any of the area's members; a locked area accepts only `locked`.
  [[nodiscard]] Result<BlockedArea> updateBlockedArea(std::string_view areaId, const Json& changes);
  [[nodiscard]] Result<BlockedArea> setBlockedAreaLocked(std::string_view areaId, bool locked);
  [[nodiscard]] Result<void> deleteBlockedArea(std::string_view areaId);
  // Moves one occurrence (`date`, YYYY-MM-DD) of an area: a single area changes itself, a series
  // leaves the day out and gets a new single area there, which is returned.
  [[nodiscard]] Result<BlockedArea> changeBlockedOccurrence(std::string_view areaId, std::string_view date,
                                                            Time startTime, Time durationMs);
  [[nodiscard]] Result<void> deleteBlockedOccurrence(std::string_view areaId, std::string_view date);
  // Moves a whole series by the days between the occurrence `date` and the new start's day, to the new
  // start's time of day and the new duration; a single area changes itself.
  [[nodiscard]] Result<BlockedArea> moveBlockedSeries(std::string_view areaId, std::string_view date,
                                                      Time startTime, Time durationMs);

  // ---- team data and repairs
  // `catalog`: {customers: [{id, name}], projects: [{id, name, customerId, status}],
  //             activities: [{id, projectId, name, status}]}
  MasterDataSyncCounts syncManagedMasterData(const Json& catalog, bool keepRates);
  // `items`: [{id, projectId, activityId, startTime, durationMs, note, billable, group}]
  EntrySyncCounts syncManagedEntries(const Json& items);
  LockSyncCounts syncExternalLocks(const std::vector<std::string>& entryIds);
  [[nodiscard]] Result<void> clearOrphanInvoiceFlag(std::string_view entryId);

  // ---- timer and time entries
  // Hears the plugin hooks of the operations (`timer:*`, `entry:*`, `project:*`, `customer:changed`,
  // `activity:changed`, `settings:changed`) after the change that caused them was published.
  using HookListener = std::function<void(std::string_view name, const Json& payload)>;
  void setHookListener(HookListener listener) { onHook_ = std::move(listener); }
  // Hooks sent while a handler of another hook runs go this deep at most (the outermost counts one).
  static constexpr int maxHookDepth = 3;
  [[nodiscard]] Result<ActiveTimer> startTimer(const TimerStart& start);
  // Stops at `stoppedAt`, or now when not given.
  [[nodiscard]] Result<TimeEntry> stopTimer(std::optional<Time> stoppedAt);
  // Stops a timer that ran into a blocked occurrence (checked at `now`, or the clock's now) at the
  // occurrence's start; nullopt when nothing was stopped.
  std::optional<BlockedStop> enforceBlockedAreas(std::optional<Time> now);
  // A timer with the entry's project, activity, note and billability; the entry stays as it is.
  [[nodiscard]] Result<ActiveTimer> restartEntry(std::string_view entryId);
  // The timer a start on `projectId` would run now, or why it may not: the checks of a start that do
  // not depend on the timer being idle.
  [[nodiscard]] Result<ActiveTimer> timerFor(std::string_view projectId, const TimerStart& start) const;
  [[nodiscard]] Result<TimeEntry> addEntry(const NewEntry& entry);
  // Adds each entry as addEntry does, in the order given, as one change: an entry that addEntry
  // would refuse is left out and counted. Refused as a whole only without the capability.
  [[nodiscard]] Result<EntriesAdded> addEntries(const std::vector<NewEntry>& entries);
  // `changes` holds any of: projectId, activityId, startTime, durationMs, note, billable.
  [[nodiscard]] Result<TimeEntry> updateEntry(std::string_view entryId, const Json& changes);
  // An unknown id does nothing.
  [[nodiscard]] Result<void> deleteEntry(std::string_view entryId);
  // `patch` holds any of: projectId, activityId, billable; other keys are ignored.
  [[nodiscard]] Result<EntryBatchResult> batchUpdateEntries(const std::vector<std::string>& entryIds,
                                                            const Json& patch);
  [[nodiscard]] Result<EntryBatchResult> batchDeleteEntries(const std::vector<std::string>& entryIds);
  // Changes the times (and optionally notes) of several entries and removes others in one change,
  // or refuses without changing any: every id must name an entry that is not invoiced, every new
  // interval a non-negative length free of blocked areas.
  [[nodiscard]] Result<std::vector<TimeEntry>> reshapeEntries(const std::vector<EntryReshape>& reshaped,
                                                              const std::vector<std::string>& removed);
  // Makes room for the entry among those overlapping it (all entries, or only the listed ones).
  [[nodiscard]] Result<FitResult> fitEntry(std::string_view entryId,
                                           const std::optional<std::vector<std::string>>& candidateIds);

private:
  // Operations write the state only through a transaction, which publishes what they touched.
  friend class StoreTransaction;

  void publish(const StateChange& change);
  enum class Origin { own, external };
  // Swaps the differing keys and indexes in: `prepared` is left holding what they replaced.
  void take(PreparedState& prepared, Origin origin);
  std::string uniqueCopyName(const std::string& name) const;
  void mergeActivityInto(Activity& kept, const Activity& merged);
  void repointActivity(StoreTransaction& transaction, std::string_view from, std::string_view to,
                       const std::optional<std::string>& onlyProject);
  // Refuses with `entryOnBlockedArea` when a blocked occurrence overlaps [start, end).
  [[nodiscard]] Result<void> entryIntervalFree(Time start, Time end) const;
  // The entry addEntry makes of the input, with a new id, or the refusal; stores nothing.
  [[nodiscard]] Result<TimeEntry> newEntry(const NewEntry& input) const;
  // Refuses with `timerOnBlockedArea` when a blocked occurrence covers the instant.
  [[nodiscard]] Result<void> instantFree(Time instant) const;
  // Turns the running timer into an entry ending at `stop` (already checked) and clears it.
  TimeEntry finishTimer(Time stop);
  // The position of a blocked area, refused with `blockedAreaNotFound`, and with `blockedAreaLocked`
  // unless `lockedAllowed`.
  [[nodiscard]] Result<std::size_t> requireBlockedArea(std::string_view areaId, bool lockedAllowed) const;
  // The position of an unlocked area one of whose occurrences (`date`) is changed; for a series the
  // date must be a calendar day (`blockedAreaInvalid`).
  [[nodiscard]] Result<std::size_t> requireBlockedOccurrence(std::string_view areaId,
                                                             std::string_view date) const;
  // Refuses an area whose occurrences would cover entries or the running timer, or meet an
  // occurrence of another area in `areas` (the list as it will be after the change).
  [[nodiscard]] Result<void> checkBlockedAreaFree(const BlockedArea& area,
                                                  const BlockedAreaList& areas) const;

  WorkspaceState state_;
  EntryIndex entryIndex_;
  InvoiceIndex invoiceIndex_;
  PluginRecordIndex pluginRecordIndex_;
  PositionCache<ProjectList> projectPositions_;
  PositionCache<ActivityList> activityPositions_;
  PositionCache<CustomerList> customerPositions_;
  Services services_;
  ChangeListener onChange_;
  std::vector<std::pair<ListenerId, ChangeListener>> listeners_;
  ListenerId nextListenerId_ = 1;
  FlagListener onFlags_;
  HookListener onHook_;
  mutable int hookDepth_ = 0;
  mutable std::optional<TextMap<int>> customerProjectCounts_;
  std::uint64_t version_ = 0;
  bool persistFailed_ = false;
  bool storageDegraded_ = false;
};

} // namespace tallyhour
