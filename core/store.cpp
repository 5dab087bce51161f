/*
 * Keeps one workspace's state in memory and carries out the edits the rest of the program asks
 * for, checking each and then announcing it. A successful edit changes state_ and then calls
 * publish with the set of top-level keys it touched. publish bumps version_ and notifies onChange_
 * and then each listener. entryIndex_ mirrors state_.entries and is told of each entry change
 * before the list itself changes. States loaded from elsewhere go through prepareExternalState,
 * which only reads its arguments, and then adoptPrepared, which takes the result only if nothing
 * was published since the snapshot's version.
 */
#include "core/store.hpp"

#include "core/invoice_numbers.hpp"
#include "core/json_values.hpp"
#include "core/normalise.hpp"
#include "core/serialise.hpp"
#include "core/text.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace tallyhour {

// Lets a change be written as a braced list of keys, e.g. {StateKey::projects,
// StateKey::selectedProjectId} as addProject does.
StateChange::StateChange(std::initializer_list<StateKey> keys)
{
  for (const StateKey key : keys)
    add(key);
}

// Lists the recorded keys in enum order, whatever order they were added in, by testing each bit
// from 0 to stateKeyCount - 1.
std::vector<StateKey> StateChange::keys() const
{
  std::vector<StateKey> result;
  for (int i = 0; i < stateKeyCount; ++i) {
    if (keys_.test(static_cast<std::size_t>(i)))
      result.push_back(static_cast<StateKey>(i));
  }
  return result;
}

namespace {

// Start of the current calendar month in local time, in ms.
Time startOfLocalMonth(Time now)
{
  // Whole seconds are enough because the result is a midnight; localtime_r splits them into local
  // calendar fields.
  const std::time_t seconds = static_cast<std::time_t>(now / 1000);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  parts.tm_mday = 1;
  parts.tm_hour = parts.tm_min = parts.tm_sec = 0;
  // tm_isdst = -1 lets mktime decide whether daylight saving applies on the first of the month,
  // which may differ from the current day.
  parts.tm_isdst = -1;
  return static_cast<Time>(std::mktime(&parts)) * 1000;
}

Time startOfNextLocalMonth(Time now)
{
  const std::time_t seconds = static_cast<std::time_t>(now / 1000);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  parts.tm_mday = 1;
  // mktime normalises an overflowing month: month 11 plus one becomes month 0 of the following
  // year.
  parts.tm_mon += 1;
  parts.tm_hour = parts.tm_min = parts.tm_sec = 0;
  parts.tm_isdst = -1;
  return static_cast<Time>(std::mktime(&parts)) * 1000;
}

} // namespace

// Returns the current local month as a half-open range [start, end) in ms, which is the form
// getProjectTotalBetween expects.
std::pair<Time, Time> WorkspaceStore::currentMonth() const
{
  const Time now = services_.clock.now();
  return {startOfLocalMonth(now), startOfNextLocalMonth(now)};
}

// entryIndex_ is built from state_.entries after state_ has taken the moved-in state, which relies
// on state_ being declared before entryIndex_.
WorkspaceStore::WorkspaceStore(WorkspaceState state, Services services)
    : state_(std::move(state)), entryIndex_(state_.entries), services_(services)
{
}

// The code becomes the Error's code, and the message is the translation under "errors.<code>",
// e.g. "errors.projectNotFound", filled in with `params`.
Error WorkspaceStore::error(std::string_view code, TextParams params) const
{
  return Error{std::string(code), services_.i18n.t("errors." + std::string(code), params), {}};
}

void WorkspaceStore::publish(const StateChange& change)
{
  // An empty change neither bumps version_ nor calls anyone, so an edit that changed nothing
  // leaves a pending PreparedState valid.
  if (change.empty())
    return;
  // Each published change invalidates any PreparedState based on the old version (see
  // adoptPrepared).
  ++version_;
  if (onChange_)
    onChange_(change);
  // A listener may remove itself or others while being called; work on a copy of the list.
  const auto listeners = listeners_;
  for (const auto& [id, listener] : listeners)
    listener(change);
}

// Ids count up from nextListenerId_ and are not handed out twice, so removing by an old id cannot
// hit a later listener.
WorkspaceStore::ListenerId WorkspaceStore::addChangeListener(ChangeListener listener)
{
  const ListenerId id = nextListenerId_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

// Removing an unknown or already removed id does nothing. A listener removed during publish is
// still called for that change, because publish iterates a copy.
void WorkspaceStore::removeChangeListener(ListenerId id)
{
  std::erase_if(listeners_, [&](const auto& entry) { return entry.first == id; });
}

namespace {

// Calls `visit(member of a, member of b, key)` for every top-level key of a workspace state.
template <class A, class B, class Visit> void forEachKey(A& a, B& b, Visit visit)
{
  // A and B may be const or not, so one list serves both comparing (prepareExternalState) and
  // moving members over (adoptPrepared). A key not visited here is never compared or adopted.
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

// Compares the snapshot key by key and records the keys where `incoming` differs. It reads only
// its arguments, never the store's members, so it can work on a copy of the state taken at
// `version`.
WorkspaceStore::PreparedState WorkspaceStore::prepareExternalState(const WorkspaceState& snapshot,
                                                                   std::uint64_t version,
                                                                   WorkspaceState incoming)
{
  PreparedState prepared{.basedOn = version};
  forEachKey(snapshot, incoming, [&](const auto& ours, const auto& theirs, StateKey key) {
    if (ours != theirs)
      prepared.differing.add(key);
  });
  // The entry index is built only when entries differ; adoptPrepared then swaps it in instead of
  // re-indexing.
  if (prepared.differing.has(StateKey::entries))
    prepared.entryIndex.emplace(incoming.entries);
  prepared.incoming = std::move(incoming);
  return prepared;
}

bool WorkspaceStore::adoptPrepared(PreparedState prepared)
{
  // Any publish since the snapshot bumped version_, so state_ may hold edits the prepared result
  // doesn't know; in that case nothing is taken over and false is returned.
  if (prepared.basedOn != version_)
    return false;
  StateChange change = prepared.differing;
  // Only the differing keys are taken over, each in constant time (the collections move).
  forEachKey(state_, prepared.incoming, [&](auto& ours, auto& theirs, StateKey key) {
    if (change.has(key))
      ours = std::move(theirs);
  });
  // Without an entries difference the old index stays, and it still matches the unchanged entries.
  if (prepared.entryIndex)
    entryIndex_ = std::move(*prepared.entryIndex);
  change.markExternal();
  publish(change);
  return true;
}

StateChange WorkspaceStore::applyExternalState(WorkspaceState incoming)
{
  // Prepares against the live state_ and version_, so adoptPrepared finds the version unchanged
  // and takes the result.
  PreparedState prepared = prepareExternalState(state_, version_, std::move(incoming));
  // The change is copied out before `prepared` is moved into adoptPrepared. An empty change is
  // still returned, though publish ignores it.
  StateChange change = prepared.differing;
  change.markExternal();
  adoptPrepared(std::move(prepared));
  return change;
}

void WorkspaceStore::setPersistFailed(bool failed)
{
  // onFlags_ is called only when the flag really flips, so repeated failures are reported once.
  if (persistFailed_ == failed)
    return;
  persistFailed_ = failed;
  if (onFlags_)
    onFlags_();
}

void WorkspaceStore::setStorageDegraded(bool degraded)
{
  // Same rule as setPersistFailed: no callback when the value is unchanged.
  if (storageDegraded_ == degraded)
    return;
  storageDegraded_ = degraded;
  if (onFlags_)
    onFlags_();
}

// ---- derived values ---------------------------------------------------------------------------------

const Project* WorkspaceStore::findProject(std::string_view id) const
{
  const auto position = projectPositions_.find(state_.projects, id);
  return position ? &state_.projects[*position] : nullptr;
}

Project* WorkspaceStore::mutableProject(std::string_view id)
{
  const auto position = projectPositions_.find(state_.projects, id);
  return position ? &state_.projects.mutableAt(*position) : nullptr;
}

// Turns a missing project into the projectNotFound error for callers that pass Results on.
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

Activity* WorkspaceStore::mutableActivity(std::string_view id)
{
  const auto position = activityPositions_.find(state_.activities, id);
  return position ? &state_.activities.mutableAt(*position) : nullptr;
}

const Customer* WorkspaceStore::findCustomer(std::string_view id) const
{
  const auto position = customerPositions_.find(state_.customers, id);
  return position ? &state_.customers[*position] : nullptr;
}

const TimeEntry* WorkspaceStore::findEntry(std::string_view id) const
{
  const auto position = entryIndex_.position(id);
  return position ? &state_.entries[*position] : nullptr;
}

void WorkspaceStore::replaceEntry(std::size_t position, TimeEntry entry)
{
  // The index is told first, while state_.entries[position] still holds the old entry, because
  // replaced() needs the old values to undo its totals and keys exactly.
  entryIndex_.replaced(state_.entries[position], entry, position);
  state_.entries.mutableAt(position) = std::move(entry);
}

void WorkspaceStore::removeEntry(std::size_t position)
{
  // Removes in constant time by moving the last entry into the gap, so only the last entry changes
  // position. E.g. with 5 entries, removing position 1 moves the entry at 4 to 1 and leaves 4
  // entries. The list must not be empty and position must be valid.
  const std::size_t last = state_.entries.size() - 1;
  // removed() must run before the copy overwrites the slot, and moved() before pop_back, because
  // both read the entries they update.
  entryIndex_.removed(state_.entries[position], position);
  if (position != last) {
    entryIndex_.moved(state_.entries[last], last, position);
    state_.entries.mutableAt(position) = state_.entries[last];
  }
  state_.entries.pop_back();
}

void WorkspaceStore::reindexEntries()
{
  // Rebuilds the whole index from the list, for when entries changed in ways other than
  // replaceEntry or removeEntry.
  entryIndex_ = EntryIndex(state_.entries);
}

const Project* WorkspaceStore::selectedProject() const
{
  return state_.selectedProjectId ? findProject(*state_.selectedProjectId) : nullptr;
}

std::vector<const TimeEntry*> WorkspaceStore::selectedEntries() const
{
  // Returns the selected project's entries with the latest start first: byStart is ascending, so
  // it is walked backwards. The result is empty when nothing is selected or the project has no
  // entries. The pointers point into state_.entries and hold only until the entries change.
  std::vector<const TimeEntry*> entries;
  const Project* project = selectedProject();
  const ProjectEntries* indexed = project ? entryIndex_.project(project->id) : nullptr;
  if (!indexed)
    return entries;
  entries.reserve(indexed->byStart.size());
  for (auto it = indexed->byStart.rbegin(); it != indexed->byStart.rend(); ++it)
    entries.push_back(&state_.entries[it->second]);
  return entries;
}

bool WorkspaceStore::activityBelongsTo(const Activity& activity, std::string_view projectId) const
{
  // An activity tied to a project belongs only to that project. One without a projectId belongs to
  // every project unless the workspace's activityScope is project.
  if (activity.projectId)
    return *activity.projectId == projectId;
  return state_.activityScope != ActivityScope::project;
}

Result<std::optional<std::string>> WorkspaceStore::resolveActivityForProject(std::string_view activityId,
                                                                             std::string_view projectId,
                                                                             bool allowArchived) const
{
  // An empty id means no activity and resolves to an empty optional rather than an error, which
  // lets callers clear a default.
  if (activityId.empty())
    return std::optional<std::string>();
  // The checks run in this order: existence, belonging, then archived. allowArchived lifts only
  // the last check.
  const Activity* activity = findActivity(activityId);
  if (!activity)
    return std::unexpected(error("activityNotFound"));
  if (!activityBelongsTo(*activity, projectId))
    return std::unexpected(error("activityProjectMismatch"));
  if (activity->archived && !allowArchived)
    return std::unexpected(error("activityArchived"));
  return std::optional<std::string>(activity->id);
}

bool WorkspaceStore::getBillableDefault(std::string_view projectId, std::string_view activityId) const
{
  // Unknown, empty or foreign activity ids default to billable. Only an activity that belongs to
  // the project sets the default, from its own billable flag.
  const Activity* activity = activityId.empty() ? nullptr : findActivity(activityId);
  if (!activity || !activityBelongsTo(*activity, projectId))
    return true;
  return activity->billable;
}

bool WorkspaceStore::hasInvoicedEntries(std::string_view projectId) const
{
  // invoicedCount is kept by EntryIndex. A project with no entries has no index record and counts
  // as not invoiced.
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
  // Sums the full durations of entries that start in [from, to). An entry starting before `from`
  // is left out even if it runs into the range, and one running past `to` counts whole. E.g. with
  // from 1000 and to 2000, entries starting at 1000 and 1999 count, while those at 999 and 2000 do
  // not.
  const ProjectEntries* entries = entryIndex_.project(projectId);
  if (!entries || from >= to)
    return 0;
  Time total = 0;
  // {from, 0} is the first possible key with that start, because positions are never below 0.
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
  // Monthly budgets use the given month's entries; other periods use the project's whole total.
  const Time consumedMs = budget.period == BudgetPeriod::monthly
                              ? getProjectTotalBetween(project.id, monthStart, monthEnd)
                              : getProjectTotal(project.id);
  // E.g. 9 000 000 ms is 2.5 hours.
  const double hours = static_cast<double>(consumedMs) / 3'600'000.0;
  BudgetStatus status{};
  status.unit = budget.unit;
  status.period = budget.period;
  status.amount = budget.amount;
  // A money budget needs a positive hourly rate. Without one, needsRate is set and consumed stays
  // 0 instead of holding a meaningless sum.
  status.needsRate = budget.unit == BudgetUnit::money && project.hourlyRate <= 0;
  status.consumed =
      budget.unit == BudgetUnit::money ? (status.needsRate ? 0 : hours * project.hourlyRate) : hours;
  // E.g. 5 hours at a rate of 80 against a money budget of 1000 gives consumed 400, remaining 600,
  // ratio 0.4, pct 40 and health ok.
  status.remaining = budget.amount - status.consumed;
  status.ratio = status.consumed / budget.amount;
  status.pct = std::llround(status.ratio * 100);
  // pct can exceed 100 (ratio 1.2 gives 120), while fillPct, meant for a bar, stops at 100.
  status.fillPct = std::clamp(status.ratio * 100, 0.0, 100.0);
  // Health is ok below 0.75, warn from 0.75 up to exactly 1, and over above 1; e.g. 7.5 of 10
  // hours is warn.
  status.status = status.ratio < 0.75 ? BudgetHealth::ok
                  : status.ratio <= 1 ? BudgetHealth::warn
                                      : BudgetHealth::over;
  return status;
}

std::optional<Customer> WorkspaceStore::getProjectCustomer(std::string_view projectId) const
{
  // Returns a copy, so it stays valid after later edits. It returns nothing when the project, its
  // customerId or that customer is missing.
  const Project* project = findProject(projectId);
  const Customer* customer = project && project->customerId ? findCustomer(*project->customerId) : nullptr;
  return customer ? std::optional<Customer>(*customer) : std::nullopt;
}

// ---- projects and selection -------------------------------------------------------------------------

Result<Project> WorkspaceStore::addProject(std::string_view name)
{
  // The name is trimmed and must not end up empty. The new project is appended and selected at
  // once, so both keys are published together.
  std::string trimmed = trim(name);
  if (trimmed.empty())
    return std::unexpected(error("projectNameRequired"));
  Project project;
  project.id = services_.ids.next("project");
  project.name = std::move(trimmed);
  project.createdAt = services_.clock.now();
  state_.projects.push_back(project);
  state_.selectedProjectId = project.id;
  publish({StateKey::projects, StateKey::selectedProjectId});
  return project;
}

std::string WorkspaceStore::uniqueCopyName(const std::string& name) const
{
  // Tries the translated copy name first, then numbered variants from 2 upwards until no project
  // has the name. The comparison ignores case via lowerGerman, so a project whose name differs
  // only in case also blocks a candidate.
  const auto taken = [&](const std::string& candidate) {
    const std::string lowered = lowerGerman(candidate);
    return std::any_of(state_.projects.begin(), state_.projects.end(),
                       [&](const Project& project) { return lowerGerman(project.name) == lowered; });
  };
  std::string candidate = services_.i18n.t("projects.copyName", {{"name", name}});
  for (int count = 2; taken(candidate); ++count) {
    candidate =
        services_.i18n.t("projects.copyNameNumbered", {{"name", name}, {"count", std::to_string(count)}});
  }
  return candidate;
}

Result<Project> WorkspaceStore::cloneProject(std::string_view projectId)
{
  // Copies every field of the source under a new id, a unique copy name and the current time, plus
  // each activity tied to the source. Activities without a projectId are shared and are not
  // copied, and no time entries are copied.
  const Project* source = findProject(projectId);
  if (!source)
    return std::unexpected(error("projectNotFound"));
  const Time now = services_.clock.now();
  Project clone = *source;
  clone.id = services_.ids.next("project");
  // The copy name is chosen before the clone is inserted, so the clone is never compared with
  // itself.
  clone.name = uniqueCopyName(source->name);
  clone.createdAt = now;

  std::vector<Activity> copies;
  for (const auto& activity : state_.activities) {
    if (activity.projectId != source->id)
      continue;
    Activity copy = activity;
    copy.id = services_.ids.next("activity");
    copy.projectId = clone.id;
    copy.createdAt = now;
    copy.updatedAt.reset();
    copies.push_back(std::move(copy));
  }

  // The source was found above, so its position exists; the clone goes right after it.
  state_.projects.insert(*projectPositions_.find(state_.projects, projectId) + 1, clone);
  StateChange change{StateKey::projects};
  if (!copies.empty()) {
    for (auto& copy : copies)
      state_.activities.push_back(std::move(copy));
    change.add(StateKey::activities);
  }
  // Selection moves to the clone only while no timer runs, the same rule selectProject enforces.
  if (!state_.activeTimer) {
    state_.selectedProjectId = clone.id;
    change.add(StateKey::selectedProjectId);
  }
  publish(change);
  return clone;
}

Result<Project> WorkspaceStore::updateProject(std::string_view projectId, const Json& changes)
{
  Project* project = mutableProject(projectId);
  if (!project)
    return std::unexpected(error("projectNotFound"));
  // Applies only the members present in `changes`. Each present member marks projects as changed
  // even if its value stays the same.
  StateChange change;
  // Keys are applied one after the other; a refusal keeps what was applied before it.
  const auto refuse = [&](std::string_view code) {
    // Publishing here lets listeners see the keys already applied even though the call reports an
    // error.
    publish(change);
    return std::unexpected(error(code));
  };

  if (const auto name = textMember(changes, "name")) {
    std::string trimmed = trim(*name);
    if (trimmed.empty())
      return refuse("projectNameRequired");
    // Renaming is refused once the project has invoiced entries. Resubmitting the same name (after
    // trimming) is allowed.
    if (trimmed != project->name && hasInvoicedEntries(project->id))
      return refuse("projectRenameInvoiced");
    project->name = std::move(trimmed);
    change.add(StateKey::projects);
  }
  if (const auto color = changes.find("color"); color != changes.end()) {
    project->color = normaliseColor(*color);
    change.add(StateKey::projects);
  }
  if (changes.contains("defaultActivityId")) {
    // When textMember yields nothing or an empty text, the default is cleared. An archived
    // activity cannot become the default.
    const std::string requested = textMember(changes, "defaultActivityId").value_or("");
    const auto resolved = resolveActivityForProject(requested, project->id, false);
    if (!resolved)
      return refuse(resolved.error().code);
    project->defaultActivityId = *resolved;
    change.add(StateKey::projects);
  }
  if (const auto rate = changes.find("hourlyRate"); rate != changes.end()) {
    // A negative or non-numeric rate becomes 0.
    project->hourlyRate = std::max(0.0, numericValue(*rate).value_or(0));
    change.add(StateKey::projects);
  }
  if (const auto budget = changes.find("budget"); budget != changes.end()) {
    project->budget = normaliseBudget(*budget);
    change.add(StateKey::projects);
  }
  if (changes.contains("customerId")) {
    // An empty id unlinks the customer; an unknown id is refused.
    const std::string customerId = textMember(changes, "customerId").value_or("");
    if (customerId.empty()) {
      project->customerId.reset();
    } else if (!findCustomer(customerId)) {
      return refuse("selectedCustomerNotFound");
    } else {
      project->customerId = customerId;
    }
    change.add(StateKey::projects);
  }
  publish(change);
  return *project;
}

Result<std::vector<Project>> WorkspaceStore::moveProject(std::string_view projectId, double targetIndex)
{
  // targetIndex is a double: it is truncated toward zero and clamped to [0, last]. +infinity goes
  // to the end, while -infinity and NaN go to the front. E.g. with 5 projects, 7.3 becomes 4 and
  // -0.5 becomes 0.
  const auto position = projectPositions_.find(state_.projects, projectId);
  if (!position)
    return std::unexpected(error("projectNotFound"));
  // The project was found, so size() is at least 1 and last cannot wrap.
  const double last = static_cast<double>(state_.projects.size() - 1);
  const double truncated =
      std::isfinite(targetIndex) ? std::trunc(targetIndex) : (targetIndex > 0 ? last : 0);
  const auto target = static_cast<std::size_t>(std::clamp(truncated, 0.0, last));
  const std::size_t from = *position;
  if (from != target) {
    Project moving = state_.projects[from];
    // After erasing, inserting at target leaves the project at exactly that index in the final
    // list, whether it moved up or down.
    state_.projects.erase(from);
    state_.projects.insert(target, std::move(moving));
    publish({StateKey::projects});
  }
  // The whole list is returned even when nothing moved.
  return state_.projects.toVector();
}

Result<void> WorkspaceStore::selectProject(std::string_view projectId)
{
  // The timer check comes first, so while a timer runs on another project even an unknown id
  // reports timerProjectSwitch. Selecting the already selected project publishes nothing.
  if (state_.activeTimer && state_.activeTimer->projectId != projectId) {
    return std::unexpected(error("timerProjectSwitch"));
  }
  if (!findProject(projectId))
    return std::unexpected(error("projectNotFound"));
  if (state_.selectedProjectId != projectId) {
    state_.selectedProjectId = std::string(projectId);
    publish({StateKey::selectedProjectId});
  }
  return {};
}

Result<void> WorkspaceStore::deleteProject(std::string_view projectIdView)
{
  // A copy: the caller's text may be the id of the very record removed below.
  const std::string projectId(projectIdView);
  // Deletion is refused while a timer runs on the project or while any of its entries is invoiced.
  // Otherwise the project goes together with its own activities and all its time entries.
  if (!findProject(projectId))
    return std::unexpected(error("projectNotFound"));
  if (state_.activeTimer && state_.activeTimer->projectId == projectId) {
    return std::unexpected(error("projectTimerDelete"));
  }
  if (hasInvoicedEntries(projectId))
    return std::unexpected(error("projectHasInvoicedEntries"));

  StateChange change{StateKey::projects};
  state_.projects.eraseIf([&](const Project& project) { return project.id == projectId; });
  if (state_.activities.eraseIf([&](const Activity& activity) { return activity.projectId == projectId; })) {
    change.add(StateKey::activities);
  }
  if (const ProjectEntries* entries = entryIndex_.project(projectId)) {
    // Highest position first: removing one moves only the last entry, never one still to remove.
    std::vector<std::size_t> positions;
    // Positions are copied out first because removeEntry changes the index and drops the project's
    // record once its last entry goes, which would leave `entries` dangling.
    for (const auto& key : entries->byStart)
      positions.push_back(key.second);
    std::sort(positions.rbegin(), positions.rend());
    for (const std::size_t position : positions)
      removeEntry(position);
    change.add(StateKey::entries);
  }
  // A deleted selection falls back to the first remaining project, or to none when no project is
  // left.
  if (state_.selectedProjectId == projectId) {
    state_.selectedProjectId =
        state_.projects.empty() ? std::nullopt : std::optional<std::string>(state_.projects.front().id);
    change.add(StateKey::selectedProjectId);
  }
  publish(change);
  return {};
}

// ---- customers, company, settings -------------------------------------------------------------------

Result<Customer> WorkspaceStore::addCustomer(const NewCustomer& input)
{
  // Name, email and number are trimmed, and the name must not be empty; the address is kept
  // exactly as given.
  std::string name = trim(input.name);
  if (name.empty())
    return std::unexpected(error("customerNameRequired"));
  Customer customer;
  customer.id = services_.ids.next("customer");
  customer.name = std::move(name);
  customer.address = input.address;
  customer.email = trim(input.email);
  customer.number = trim(input.number);
  customer.createdAt = services_.clock.now();
  state_.customers.push_back(customer);
  publish({StateKey::customers});
  return customer;
}

Result<Customer> WorkspaceStore::updateCustomer(std::string_view customerId, const Json& changes)
{
  // Works on a copy, so an empty name refuses the whole update with nothing applied, unlike
  // updateProject. Listeners hear of it only when some value really changed.
  const auto position = customerPositions_.find(state_.customers, customerId);
  if (!position)
    return std::unexpected(error("customerNotFound"));
  const Customer& found = state_.customers[*position];
  Customer updated = found;
  if (const auto name = textMember(changes, "name")) {
    updated.name = trim(*name);
    if (updated.name.empty())
      return std::unexpected(error("customerNameRequired"));
  }
  if (const auto address = textMember(changes, "address"))
    updated.address = *address;
  if (const auto email = textMember(changes, "email"))
    updated.email = trim(*email);
  if (const auto number = textMember(changes, "number"))
    updated.number = trim(*number);
  if (updated != found) {
    state_.customers.mutableAt(*position) = updated;
    publish({StateKey::customers});
  }
  return updated;
}

Result<void> WorkspaceStore::deleteCustomer(std::string_view customerIdView)
{
  // A copy: the caller's text may be the id of the very record removed below.
  const std::string customerId(customerIdView);
  // Projects that pointed at the customer are unlinked rather than blocking the deletion.
  const auto removed =
      state_.customers.eraseIf([&](const Customer& customer) { return customer.id == customerId; });
  if (removed == 0)
    return std::unexpected(error("customerNotFound"));
  StateChange change{StateKey::customers};
  if (state_.projects.updateIf([&](const Project& project) { return project.customerId == customerId; },
                               [](Project& project) { project.customerId.reset(); })) {
    change.add(StateKey::projects);
  }
  publish(change);
  return {};
}

Result<CompanyProfile> WorkspaceStore::saveCompany(const Json& changes)
{
  // Merges `changes` shallowly over the current profile: each top-level key replaces the old value
  // whole. Input that is not an object leaves the profile as it is, only re-normalised.
  Json merged = toJson(state_.company);
  if (changes.is_object()) {
    for (const auto& [key, value] : changes.items())
      merged[key] = value;
  }
  CompanyProfile company = normaliseCompany(merged);
  // nextInvoiceNumber must not fall below what nextFreeInvoiceNumber reports for the existing
  // invoices under the merged prefix. The error carries that minimum.
  const std::int64_t minimum = nextFreeInvoiceNumber(state_.invoices, company.invoiceNumberPrefix);
  if (company.nextInvoiceNumber < minimum) {
    return std::unexpected(error("invoiceNumberTooLow", {{"min", std::to_string(minimum)}}));
  }
  // Publishes only on a real change, so saving unchanged values notifies no one.
  if (company != state_.company) {
    state_.company = company;
    publish({StateKey::company});
  }
  return company;
}

AppSettings WorkspaceStore::saveSettings(const Json& changes)
{
  // Uses the same shallow merge as saveCompany, with normalisation as the only check, so it never
  // fails.
  Json merged = toJson(state_.settings);
  if (changes.is_object()) {
    for (const auto& [key, value] : changes.items())
      merged[key] = value;
  }
  AppSettings settings = normaliseSettings(merged);
  if (settings != state_.settings) {
    state_.settings = settings;
    publish({StateKey::settings});
  }
  return settings;
}

} // namespace tallyhour
