/*
 * Implements the workspace store: it owns the state and its entry, invoice and plugin-record
 * indexes, and answers lookups and derived values such as project totals and budget status. Each
 * change ends in `publish`, which raises the version, drops the cached customer project counts
 * when projects changed, and calls the views' listener and then the added listeners. A state from
 * outside is taken in two steps. `prepareExternalState` compares it key by key with a snapshot and
 * rebuilds indexes only for the differing keys. `take` then swaps just those keys and indexes in,
 * once the version still matches the snapshot's.
 */
#include "core/store/store.hpp"

#include "core/base/text.hpp"
#include "core/company/invoice_numbers.hpp"
#include "core/json/json_values.hpp"
#include "core/model/normalise.hpp"
#include "core/model/serialise.hpp"
#include "core/projects/budget_rules.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace tallyhour {

namespace {

// Start of the current calendar month in local time, in ms.
Time startOfLocalMonth(Time now)
{
  // Milliseconds are truncated to whole seconds; `localtime_r` splits them into local calendar
  // fields.
  const std::time_t seconds = static_cast<std::time_t>(now / 1000);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  parts.tm_mday = 1;
  parts.tm_hour = parts.tm_min = parts.tm_sec = 0;
  // The 1st may fall under a different daylight-saving rule than `now`. -1 lets `mktime` decide,
  // so the result is local midnight either way.
  parts.tm_isdst = -1;
  return static_cast<Time>(std::mktime(&parts)) * 1000;
}

Time startOfNextLocalMonth(Time now)
{
  const std::time_t seconds = static_cast<std::time_t>(now / 1000);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  parts.tm_mday = 1;
  // In December the month becomes 12, and `mktime` normalises that to month 0 of the next year.
  parts.tm_mon += 1;
  parts.tm_hour = parts.tm_min = parts.tm_sec = 0;
  parts.tm_isdst = -1;
  return static_cast<Time>(std::mktime(&parts)) * 1000;
}

} // namespace

std::pair<Time, Time> WorkspaceStore::currentMonth() const
{
  const Time now = services_.clock.now();
  // The pair is half-open: the end is the first instant of the next month.
  return {startOfLocalMonth(now), startOfNextLocalMonth(now)};
}

// The indexes are built from `state_` after it has been moved in. This relies on `state_` being
// declared before them in the class.
WorkspaceStore::WorkspaceStore(WorkspaceState state, Services services)
    : state_(std::move(state)), entryIndex_(state_.entries), invoiceIndex_(state_.invoices),
      pluginRecordIndex_(*state_.plugins.data), services_(services)
{
}

Error WorkspaceStore::error(std::string_view code, TextParams params) const
{
  // The code serves both as the error's code and as the translation key, e.g. "projectNotFound" is
  // looked up as "errors.projectNotFound".
  return Error{std::string(code), services_.i18n.t("errors." + std::string(code), params), {}};
}

std::optional<Error> WorkspaceStore::missingCapability(std::string_view capability) const
{
  // nullopt means the capability is present and the operation may go on.
  if (hasCapability(services_.type, capability))
    return std::nullopt;
  return error("capabilityMissing");
}

void WorkspaceStore::publish(const StateChange& change)
{
  // An empty change does not raise the version, so prepared states based on the current version
  // stay valid.
  if (change.empty())
    return;
  // Raised before any listener runs, so listeners read the new version, and any `PreparedState`
  // with an older `basedOn` is refused from now on.
  ++version_;
  if (change.has(StateKey::projects))
    customerProjectCounts_.reset();
  // The views' listener always hears a change before the added listeners.
  if (onChange_)
    onChange_(change);
  // A listener may remove itself or others while being called; work on a copy of the list.
  const auto listeners = listeners_;
  // Because this loops over a copy, a listener removed during this call is still called in this
  // round; one added now is first called on the next change.
  for (const auto& [id, listener] : listeners)
    listener(change);
}

WorkspaceStore::ListenerId WorkspaceStore::addChangeListener(ChangeListener listener)
{
  // Ids start at 1 and only grow, so a removed listener's id is never handed out again.
  const ListenerId id = nextListenerId_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void WorkspaceStore::removeChangeListener(ListenerId id)
{
  // Removing an unknown id does nothing.
  std::erase_if(listeners_, [&](const auto& entry) { return entry.first == id; });
}

namespace {

// Calls `visit(member of a, member of b, key)` for every top-level key of a workspace state.
template <class A, class B, class Visit> void forEachKey(A& a, B& b, Visit visit)
{
  // The order here is the order of comparison and swapping. A top-level key missing from this list
  // is never compared or taken over.
  visit(a.activityScope, b.activityScope, StateKey::activityScope);
  visit(a.selectedProjectId, b.selectedProjectId, StateKey::selectedProjectId);
  visit(a.projects, b.projects, StateKey::projects);
  visit(a.activities, b.activities, StateKey::activities);
  visit(a.entries, b.entries, StateKey::entries);
  visit(a.activeTimer, b.activeTimer, StateKey::activeTimer);
  visit(a.customers, b.customers, StateKey::customers);
  visit(a.invoices, b.invoices, StateKey::invoices);
  visit(a.blockedAreas, b.blockedAreas, StateKey::blockedAreas);
  visit(a.company, b.company, StateKey::company);
  visit(a.settings, b.settings, StateKey::settings);
  visit(a.plugins, b.plugins, StateKey::plugins);
}

} // namespace

WorkspaceStore::PreparedState WorkspaceStore::prepareExternalState(const WorkspaceState& snapshot,
                                                                   std::uint64_t version,
                                                                   WorkspaceState incoming)
{
  PreparedState prepared{.basedOn = version};
  forEachKey(snapshot, incoming, [&](const auto& ours, const auto& theirs, StateKey key) {
    // Each member is compared with its own `operator==`; equal keys stay out of `differing` and
    // are never swapped.
    if (ours != theirs)
      prepared.differing.add(key);
  });
  // Only the indexes of differing collections are rebuilt; for the other collections the store
  // keeps its current indexes.
  if (prepared.differing.has(StateKey::entries))
    prepared.entryIndex.emplace(incoming.entries);
  if (prepared.differing.has(StateKey::invoices))
    prepared.invoiceIndex.emplace(incoming.invoices);
  if (prepared.differing.has(StateKey::plugins))
    prepared.pluginRecordIndex.emplace(*incoming.plugins.data);
  prepared.incoming = std::move(incoming);
  return prepared;
}

bool WorkspaceStore::adoptPrepared(PreparedState prepared)
{
  // The store changed after the snapshot, so `differing` may be stale; the caller must prepare
  // again.
  if (prepared.basedOn != version_)
    return false;
  take(prepared, Origin::external);
  return true;
}

void WorkspaceStore::take(PreparedState& prepared, Origin origin)
{
  StateChange change = prepared.differing;
  // Only the differing keys are taken over, each in constant time (the collections swap).
  forEachKey(state_, prepared.incoming, [&](auto& ours, auto& theirs, StateKey key) {
    // After the swap `prepared.incoming` holds the replaced value, so the old data is freed
    // wherever `prepared` dies.
    if (change.has(key))
      std::swap(ours, theirs);
  });
  // An index is swapped only when it was rebuilt, which keeps it matching the collection swapped
  // above.
  if (prepared.entryIndex)
    std::swap(entryIndex_, *prepared.entryIndex);
  if (prepared.invoiceIndex)
    std::swap(invoiceIndex_, *prepared.invoiceIndex);
  if (prepared.pluginRecordIndex)
    std::swap(pluginRecordIndex_, *prepared.pluginRecordIndex);
  // Only the change handed to listeners carries the external mark; `prepared.differing` stays
  // unmarked.
  if (origin == Origin::external)
    change.markExternal();
  publish(change);
}

StateChange WorkspaceStore::replaceAll(WorkspaceState incoming)
{
  // Prepared against the live state and version on this thread, so nothing can intervene and
  // `take` is called without the version check.
  PreparedState prepared = prepareExternalState(state_, version_, std::move(incoming));
  // Copied before `take` so the caller gets the change unmarked, as an own change.
  StateChange change = prepared.differing;
  take(prepared, Origin::own);
  return change;
}

bool WorkspaceStore::replacePrepared(PreparedState& prepared)
{
  if (prepared.basedOn != version_)
    return false;
  take(prepared, Origin::own);
  return true;
}

StateChange WorkspaceStore::applyExternalState(WorkspaceState incoming)
{
  PreparedState prepared = prepareExternalState(state_, version_, std::move(incoming));
  StateChange change = prepared.differing;
  // Marked here because `take` marks only its own copy of the change.
  change.markExternal();
  // Prepared from the live state just above, so the version matches and this cannot refuse; its
  // result is not needed.
  adoptPrepared(std::move(prepared));
  return change;
}

void WorkspaceStore::setPersistFailed(bool failed)
{
  // Setting a flag to its current value does not notify the flag listener.
  if (persistFailed_ == failed)
    return;
  persistFailed_ = failed;
  if (onFlags_)
    onFlags_();
}

void WorkspaceStore::setStorageDegraded(bool degraded)
{
  if (storageDegraded_ == degraded)
    return;
  storageDegraded_ = degraded;
  if (onFlags_)
    onFlags_();
}

// ---- derived values ---------------------------------------------------------------------------------

const Project* WorkspaceStore::findProject(std::string_view id) const
{
  // The position cache maps the id to an index in `state_.projects`; no position gives nullptr.
  const auto position = projectPositions_.find(state_.projects, id);
  return position ? &state_.projects[*position] : nullptr;
}

Result<const Project*> WorkspaceStore::requireProject(std::string_view id) const
{
  const Project* project = findProject(id);
  if (!project)
    return std::unexpected(error("projectNotFound"));
  return project;
}

const Activity* WorkspaceStore::findActivity(std::string_view id) const
{
  const auto position = activityPositions_.find(state_.activities, id);
  return position ? &state_.activities[*position] : nullptr;
}

const Customer* WorkspaceStore::findCustomer(std::string_view id) const
{
  const auto position = customerPositions_.find(state_.customers, id);
  return position ? &state_.customers[*position] : nullptr;
}

const TimeEntry* WorkspaceStore::findEntry(std::string_view id) const
{
  const auto position = entryIndex_.position(state_.entries, id);
  return position ? &state_.entries[*position] : nullptr;
}

const Project* WorkspaceStore::selectedProject() const
{
  return state_.selectedProjectId ? findProject(*state_.selectedProjectId) : nullptr;
}

std::vector<const TimeEntry*> WorkspaceStore::selectedEntries() const
{
  std::vector<const TimeEntry*> entries;
  const Project* project = selectedProject();
  // No selected project, or a project without indexed entries, gives an empty list.
  const ProjectEntries* indexed = project ? entryIndex_.project(project->id) : nullptr;
  if (!indexed)
    return entries;
  entries.reserve(indexed->byStart.size());
  // `byStart` is ordered by start ascending, so walking it backwards gives newest first. `second`
  // is the entry's position in `state_.entries`.
  for (auto it = indexed->byStart.rbegin(); it != indexed->byStart.rend(); ++it)
    entries.push_back(&state_.entries[it->second]);
  return entries;
}

bool WorkspaceStore::activityBelongsTo(const Activity& activity, std::string_view projectId) const
{
  // An activity tied to a project belongs to that project alone. An untied one belongs to every
  // project unless the scope is `project`.
  if (activity.projectId)
    return *activity.projectId == projectId;
  return state_.activityScope != ActivityScope::project;
}

Result<std::optional<std::string>> WorkspaceStore::resolveActivityForProject(std::string_view activityId,
                                                                             std::string_view projectId,
                                                                             bool allowArchived) const
{
  // An empty id is valid and means no activity; it is not an error.
  if (activityId.empty())
    return std::optional<std::string>();
  const Activity* activity = findActivity(activityId);
  if (!activity)
    return std::unexpected(error("activityNotFound"));
  if (!activityBelongsTo(*activity, projectId))
    return std::unexpected(error("activityProjectMismatch"));
  // The archived check comes last, so an activity that is missing or belongs to another project
  // reports that refusal first.
  if (activity->archived && !allowArchived)
    return std::unexpected(error("activityArchived"));
  return std::optional<std::string>(activity->id);
}

bool WorkspaceStore::getBillableDefault(std::string_view projectId, std::string_view activityId) const
{
  const Activity* activity = activityId.empty() ? nullptr : findActivity(activityId);
  // An empty, unknown or foreign activity gives the default: billable.
  if (!activity || !activityBelongsTo(*activity, projectId))
    return true;
  return activity->billable;
}

bool WorkspaceStore::hasInvoicedEntries(std::string_view projectId) const
{
  const ProjectEntries* entries = entryIndex_.project(projectId);
  return entries && entries->invoicedCount > 0;
}

Time WorkspaceStore::getProjectTotal(std::string_view projectId) const
{
  const ProjectEntries* entries = entryIndex_.project(projectId);
  return entries ? entries->totalMs : 0;
}

Time WorkspaceStore::getProjectTotalBetween(std::string_view projectId, Time from, Time to) const
{
  const ProjectEntries* entries = entryIndex_.project(projectId);
  // A range that is empty or reversed (from >= to) totals 0.
  if (!entries || from >= to)
    return 0;
  Time total = 0;
  // Keys are (start, position) pairs and positions are non-negative. `{from, 0}` is the first
  // entry starting at or after `from`, and `{to, 0}` excludes entries starting exactly at `to`.
  // For example, with [1000, 2000) a start of 1000 counts and a start of 2000 does not.
  const auto first = entries->byStart.lower_bound({from, 0});
  const auto last = entries->byStart.lower_bound({to, 0});
  for (auto it = first; it != last; ++it)
    total += state_.entries[it->second].durationMs;
  return total;
}

std::optional<BudgetStatus> WorkspaceStore::getProjectBudgetStatus(std::string_view projectId) const
{
  const Project* project = findProject(projectId);
  if (!project || !project->budget)
    return std::nullopt;
  const auto [monthStart, monthEnd] = currentMonth();
  return getProjectBudgetStatus(*project, monthStart, monthEnd);
}

std::optional<BudgetStatus> WorkspaceStore::getProjectBudgetStatus(const Project& project, Time monthStart,
                                                                   Time monthEnd) const
{
  if (!project.budget)
    return std::nullopt;
  const Budget& budget = *project.budget;
  // A monthly budget counts only entries starting in the given month; any other period counts the
  // project's total.
  const Time consumedMs = budget.period == BudgetPeriod::monthly
                              ? getProjectTotalBetween(project.id, monthStart, monthEnd)
                              : getProjectTotal(project.id);
  // For example, 5,400,000 ms gives 1.5 hours.
  const double hours = static_cast<double>(consumedMs) / 3'600'000.0;
  BudgetStatus status{};
  status.unit = budget.unit;
  status.period = budget.period;
  status.amount = budget.amount;
  status.needsRate = budgetNeedsRate(budget, project.hourlyRate);
  // A money budget turns hours into money at the project rate, e.g. 1.5 h at 80 gives 120. When a
  // rate is needed but missing, it counts 0.
  status.consumed =
      budget.unit == BudgetUnit::money ? (status.needsRate ? 0 : hours * project.hourlyRate) : hours;
  status.remaining = budget.amount - status.consumed;
  status.ratio = status.consumed / budget.amount;
  // `pct` may exceed 100; `fillPct` is clamped for display. For example, 120 of 100 gives ratio
  // 1.2, pct 120 and fillPct 100.
  status.pct = std::llround(status.ratio * 100);
  status.fillPct = std::clamp(status.ratio * 100, 0.0, 100.0);
  // Below 0.75 is ok, 0.75 up to and including 1 is warn, and above 1 is over; a ratio of exactly
  // 1 is warn.
  status.status = status.ratio < 0.75 ? BudgetHealth::ok
                  : status.ratio <= 1 ? BudgetHealth::warn
                                      : BudgetHealth::over;
  return status;
}

const TextMap<int>& WorkspaceStore::customerProjectCounts() const
{
  // Built lazily and kept until `publish` resets it on a projects change.
  if (!customerProjectCounts_) {
    TextMap<int>& counts = customerProjectCounts_.emplace();
    for (const auto& project : state_.projects) {
      // Projects without a customer are not counted, and customers with no projects have no key.
      if (project.customerId)
        ++counts[*project.customerId];
    }
  }
  return *customerProjectCounts_;
}

std::optional<Customer> WorkspaceStore::getProjectCustomer(std::string_view projectId) const
{
  const Project* project = findProject(projectId);
  const Customer* customer = project && project->customerId ? findCustomer(*project->customerId) : nullptr;
  // The customer is returned by value, so nothing points into the customer list.
  return customer ? std::optional<Customer>(*customer) : std::nullopt;
}

} // namespace tallyhour
