/*
 * Creates, edits, deletes and reshapes time entries of the workspace state and announces each
 * change to the hook handler. Every public operation checks the timeTracking capability, then
 * validates the whole request and builds the new entries as copies before it opens a
 * StoreTransaction, so a refusal leaves state_ as it was. The transaction lives in its own block,
 * which ends before any hook is emitted. Invoiced entries are never changed: single operations
 * refuse them and batch operations count them as skipped.
 */
#include "core/store/store.hpp"
#include "core/store/transaction.hpp"

#include "core/base/text.hpp"
#include "core/json/json_values.hpp"
#include "core/model/serialise.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace tallyhour {
namespace {

// How a value that should be a boolean is read when it arrives as something else: only false-like
// values (false, null, 0, "") count as false.
bool truthy(const Json& value)
{
  // Objects and arrays count as true. A number is false only when it equals 0, so -0 is false and
  // NaN is true.
  if (value.is_boolean())
    return value.get<bool>();
  if (value.is_number())
    return value.get<double>() != 0;
  if (value.is_string())
    return !value.get_ref<const std::string&>().empty();
  return !value.is_null();
}

// A whole number of ms given in a change, when it is a finite number.
std::optional<Time> timeMember(const Json& value)
{
  if (!value.is_number())
    return std::nullopt;
  const double number = value.get<double>();
  // The bound keeps the value inside the range where a double holds every whole number exactly.
  // 1500.4 rounds to 1500 and 1500.5 to 1501, while the string "1500" is refused.
  if (!std::isfinite(number) || std::abs(number) > 9e15)
    return std::nullopt;
  return static_cast<Time>(std::llround(number));
}

// The listed ids once each, in their first order.
std::vector<std::string> distinct(const std::vector<std::string>& ids)
{
  std::vector<std::string> once;
  // The views point into ids, which outlives the loop. A repeated id is dropped, so ["a","b","a"]
  // gives ["a","b"].
  std::set<std::string_view> seen;
  for (const auto& id : ids) {
    if (seen.insert(id).second)
      once.push_back(id);
  }
  return once;
}

} // namespace

void WorkspaceStore::emitHook(std::string_view name, const Json& payload) const
{
  // A handler may call operations that send hooks of their own; past a few links the chain stops, so
  // two plugins answering each other's hooks cannot go on without end.
  if (!onHook_ || hookDepth_ >= maxHookDepth)
    return;
  // The counter is raised around the call, so hooks emitted from inside a handler run one level
  // deeper.
  ++hookDepth_;
  onHook_(name, payload);
  --hookDepth_;
}

// Builds an entry without storing it, so addEntry and addEntries share one set of checks. The
// project and activity are resolved first, then the duration and the blocked areas are checked;
// each refusal returns at its own check.
[[nodiscard]] Result<TimeEntry> WorkspaceStore::newEntry(const NewEntry& input) const
{
  const Project* project = TRY(requireProject(input.projectId));
  const auto activityId = TRY(resolveActivityForProject(input.activityId, project->id, false));
  if (input.durationMs < 0)
    return std::unexpected(error("invalidDuration"));
  TRY(entryIntervalFree(input.startTime, input.startTime + input.durationMs));

  TimeEntry entry;
  // An id is drawn only after every check has passed.
  entry.id = services_.ids.next("entry");
  entry.projectId = project->id;
  entry.activityId = activityId;
  entry.startTime = input.startTime;
  entry.durationMs = input.durationMs;
  entry.note = trim(input.note);
  // Without an explicit choice the default for the project applies, looked up with an empty
  // activity id when the entry has none.
  entry.billable = input.billable.value_or(getBillableDefault(project->id, activityId.value_or("")));
  entry.createdAt = services_.clock.now();
  return entry;
}

Result<TimeEntry> WorkspaceStore::addEntry(const NewEntry& input)
{
  if (auto missing = missingCapability("timeTracking"))
    return std::unexpected(*missing);
  TimeEntry entry = TRY(newEntry(input));
  {
    StoreTransaction transaction(*this);
    transaction.appendEntry(entry);
  }
  emitHook("entry:created", Json{{"entry", toJson(entry)}});
  return entry;
}

[[nodiscard]] Result<EntriesAdded> WorkspaceStore::addEntries(const std::vector<NewEntry>& entries)
{
  if (auto missing = missingCapability("timeTracking"))
    return std::unexpected(*missing);
  EntriesAdded result;
  result.added.reserve(entries.size());
  for (const NewEntry& input : entries) {
    auto entry = newEntry(input);
    if (entry) {
      result.added.push_back(std::move(*entry));
      continue;
    }
    // Refused entries are only counted, and the error of the first one is kept so a caller can
    // show why. The accepted entries are still stored.
    if (result.refused++ == 0)
      result.firstRefusal = std::move(entry.error());
  }
  // When nothing was accepted, no transaction is opened and the call still succeeds, carrying the
  // refusal count.
  if (result.added.empty())
    return result;
  {
    StoreTransaction transaction(*this);
    // All accepted entries go into one transaction, and their hooks follow only after that
    // transaction's block has ended.
    for (const TimeEntry& entry : result.added)
      transaction.appendEntry(entry);
  }
  for (const TimeEntry& entry : result.added)
    emitHook("entry:created", Json{{"entry", toJson(entry)}});
  return result;
}

Result<TimeEntry> WorkspaceStore::updateEntry(std::string_view entryId, const Json& changes)
{
  if (auto missing = missingCapability("timeTracking"))
    return std::unexpected(*missing);
  const auto position = entryIndex_.position(state_.entries, entryId);
  if (!position)
    return std::unexpected(error("entryNotFound"));
  const TimeEntry& current = state_.entries[*position];
  if (current.invoiced)
    return std::unexpected(error("entryInvoicedLocked"));
  TimeEntry updated = current;
  if (const auto projectId = textMember(changes, "projectId"))
    updated.projectId = *projectId;
  // The project is checked even when it is unchanged, so an entry whose project no longer exists
  // can only be edited by giving a valid projectId.
  TRY(requireProject(updated.projectId));

  if (changes.contains("startTime")) {
    // A start that is present but not a usable number refuses the update rather than leaving the
    // start as it was.
    const auto start = timeMember(changes["startTime"]);
    if (!start)
      return std::unexpected(error("invalidDateTime"));
    updated.startTime = *start;
  }
  if (changes.contains("durationMs")) {
    const auto duration = timeMember(changes["durationMs"]);
    if (!duration || *duration < 0)
      return std::unexpected(error("invalidDuration"));
    updated.durationMs = *duration;
  }
  // Blocked areas are checked only when the span moves or changes length, so an entry that already
  // lies on a blocked area can still have, say, its note edited.
  if (updated.startTime != current.startTime || updated.durationMs != current.durationMs)
    TRY(entryIntervalFree(updated.startTime, updated.startTime + updated.durationMs));

  if (changes.contains("activityId")) {
    // An activityId that is present but not text is treated as empty and passed to the resolver
    // that way.
    const std::string requested = textMember(changes, "activityId").value_or("");
    updated.activityId = TRY(resolveActivityForProject(requested, updated.projectId, true));
  } else if (updated.projectId != current.projectId) {
    // The old activity may not exist for the new project; the user picks one again.
    updated.activityId.reset();
  }
  if (const auto billable = changes.find("billable"); billable != changes.end())
    updated.billable = truthy(*billable);
  // An absent note keeps the current one, and the note is trimmed either way.
  updated.note = trim(textMember(changes, "note").value_or(current.note));
  updated.updatedAt = services_.clock.now();
  {
    StoreTransaction transaction(*this);
    transaction.replaceEntry(*position, updated);
  }
  emitHook("entry:updated", Json{{"entry", toJson(updated)}});
  return updated;
}

Result<void> WorkspaceStore::deleteEntry(std::string_view entryId)
{
  if (auto missing = missingCapability("timeTracking"))
    return std::unexpected(*missing);
  const auto position = entryIndex_.position(state_.entries, entryId);
  // An unknown id is not an error: deleting twice succeeds both times, and no second hook is sent.
  if (!position)
    return {};
  // A copy rather than a reference: the removal changes the entries vector, and this copy supplies
  // the hook payload afterwards.
  const TimeEntry removed = state_.entries[*position];
  if (removed.invoiced)
    return std::unexpected(error("entryInvoicedLocked"));
  {
    StoreTransaction transaction(*this);
    transaction.removeEntry(*position);
  }
  emitHook("entry:deleted", Json{{"entry", toJson(removed)}, {"entryId", removed.id}});
  return {};
}

Result<EntryBatchResult> WorkspaceStore::batchUpdateEntries(const std::vector<std::string>& entryIds,
                                                            const Json& patch)
{
  if (auto missing = missingCapability("timeTracking"))
    return std::unexpected(*missing);
  const auto projectId = textMember(patch, "projectId");
  const bool activityGiven = patch.is_object() && patch.contains("activityId");
  const bool billableGiven = patch.is_object() && patch.contains("billable");
  // A patch that names none of the three fields succeeds without doing anything, and reports zero
  // skipped even for unknown ids.
  if (!projectId && !activityGiven && !billableGiven)
    return EntryBatchResult{};
  // A named project must exist, or no entry is changed at all.
  if (projectId)
    TRY(requireProject(*projectId));

  // Everything is worked out before the first write, so a refused activity changes nothing.
  const Time now = services_.clock.now();
  // Every changed entry gets the single clock reading taken above as updatedAt. positions stays
  // aligned with result.changed: the i-th position belongs to the i-th changed entry.
  EntryBatchResult result;
  std::vector<std::size_t> positions;
  for (const auto& id : distinct(entryIds)) {
    const auto position = entryIndex_.position(state_.entries, id);
    // Missing and invoiced ids are counted together as skipped. A repeated id was already dropped
    // by distinct, so it adds nothing.
    if (!position || state_.entries[*position].invoiced) {
      ++result.skipped;
      continue;
    }
    const TimeEntry& current = state_.entries[*position];
    TimeEntry updated = current;
    if (projectId)
      updated.projectId = *projectId;
    if (activityGiven) {
      const std::string requested = textMember(patch, "activityId").value_or("");
      // A refused activity returns from inside the loop before any write, so the entries handled
      // earlier in the batch are not changed either.
      updated.activityId = TRY(resolveActivityForProject(requested, updated.projectId, true));
    } else if (updated.projectId != current.projectId) {
      updated.activityId.reset();
    }
    if (billableGiven)
      updated.billable = truthy(patch["billable"]);
    updated.updatedAt = now;
    positions.push_back(*position);
    result.changed.push_back(std::move(updated));
  }
  if (!result.changed.empty()) {
    StoreTransaction transaction(*this);
    for (std::size_t i = 0; i < positions.size(); ++i)
      transaction.replaceEntry(positions[i], result.changed[i]);
  }
  for (const auto& entry : result.changed)
    emitHook("entry:updated", Json{{"entry", toJson(entry)}});
  return result;
}

Result<EntryBatchResult> WorkspaceStore::batchDeleteEntries(const std::vector<std::string>& entryIds)
{
  if (auto missing = missingCapability("timeTracking"))
    return std::unexpected(*missing);
  EntryBatchResult result;
  std::vector<std::string> removable;
  // The copy from distinct is walked by reference so that each id can be moved into removable.
  for (auto& id : distinct(entryIds)) {
    const auto position = entryIndex_.position(state_.entries, id);
    if (!position || state_.entries[*position].invoiced) {
      ++result.skipped;
      continue;
    }
    // The entry is copied before its removal, so the hook payload stays intact after the vector
    // changes.
    result.changed.push_back(state_.entries[*position]);
    removable.push_back(std::move(id));
  }
  if (!removable.empty()) {
    // A removal moves the last entry into the freed place, so each position is looked up anew.
    StoreTransaction transaction(*this);
    for (const auto& id : removable)
      transaction.removeEntry(*entryIndex_.position(state_.entries, id));
  }
  for (const auto& entry : result.changed)
    emitHook("entry:deleted", Json{{"entry", toJson(entry)}, {"entryId", entry.id}});
  return result;
}

Result<std::vector<TimeEntry>> WorkspaceStore::reshapeEntries(const std::vector<EntryReshape>& reshaped,
                                                              const std::vector<std::string>& removed)
{
  if (auto missing = missingCapability("timeTracking"))
    return std::unexpected(*missing);
  // Holds the ids named so far across both lists: naming an entry twice, in one list or in both,
  // is refused as entryNotFound. The views point into reshaped and removed, which live through the
  // whole call.
  std::set<std::string_view> named;
  const auto require = [&](std::string_view id) -> Result<const TimeEntry*> {
    if (!named.insert(id).second)
      return std::unexpected(error("entryNotFound"));
    const auto position = entryIndex_.position(state_.entries, id);
    if (!position)
      return std::unexpected(error("entryNotFound"));
    const TimeEntry& entry = state_.entries[*position];
    if (entry.invoiced)
      return std::unexpected(error("entryInvoicedLocked"));
    return &entry;
  };
  std::vector<TimeEntry> updated;
  for (const auto& shape : reshaped) {
    // The entry is copied at once, so the pointer into state_.entries is not kept.
    TimeEntry entry = *TRY(require(shape.id));
    if (shape.durationMs < 0)
      return std::unexpected(error("invalidDuration"));
    // The same rule as in updateEntry applies: blocked areas matter only when the span changes.
    if (shape.startTime != entry.startTime || shape.durationMs != entry.durationMs)
      TRY(entryIntervalFree(shape.startTime, shape.startTime + shape.durationMs));
    entry.startTime = shape.startTime;
    entry.durationMs = shape.durationMs;
    // A missing note keeps the old one, while an empty note clears it.
    if (shape.note)
      entry.note = trim(*shape.note);
    entry.updatedAt = services_.clock.now();
    updated.push_back(std::move(entry));
  }
  std::vector<TimeEntry> gone;
  for (const auto& id : removed)
    gone.push_back(*TRY(require(id)));
  if (updated.empty() && gone.empty())
    return updated;
  {
    // Replacements are written before removals, and each position is looked up at write time
    // rather than taken from the checks above.
    StoreTransaction transaction(*this);
    for (const auto& entry : updated)
      transaction.replaceEntry(*entryIndex_.position(state_.entries, entry.id), entry);
    // A removal moves the last entry into the freed place, so each position is looked up anew.
    for (const auto& entry : gone)
      transaction.removeEntry(*entryIndex_.position(state_.entries, entry.id));
  }
  // Only the reshaped entries are returned. The removed ones are announced only by their hooks,
  // which follow all the update hooks.
  for (const auto& entry : updated)
    emitHook("entry:updated", Json{{"entry", toJson(entry)}});
  for (const auto& entry : gone)
    emitHook("entry:deleted", Json{{"entry", toJson(entry)}, {"entryId", entry.id}});
  return updated;
}

} // namespace tallyhour
