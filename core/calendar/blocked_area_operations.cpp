/*
 * Implements the WorkspaceStore operations on blocked areas: adding, changing, locking and
 * deleting whole areas, and changing, deleting or moving single occurrences of repeating ones.
 * Each operation finds the area's index by id, builds the wanted area as JSON and runs it through
 * normaliseBlockedArea. It then rejects a series that ends before its first day and, when times
 * change, checks the area against entries, the running timer and other areas. Only after every
 * check passes is the change written through a StoreTransaction. Changing one occurrence of a
 * series adds that date to the series' exceptions and appends a new single area in its place.
 */
#include "core/store/store.hpp"
#include "core/store/transaction.hpp"

#include "core/calendar/blocked_area_queries.hpp"
#include "core/calendar/local_date.hpp"
#include "core/model/normalise.hpp"
#include "core/model/serialise.hpp"

#include <algorithm>

namespace tallyhour {
namespace {

// Normalisation wants an id; the area gets its real one right after.
constexpr std::string_view pendingId = "pending";

// The JSON for the times alone, used both as a set of changes and as the start of a new single
// area.
Json withTimes(Time startTime, Time durationMs)
{
  return Json{{"startTime", startTime}, {"durationMs", durationMs}};
}

// Whether two versions of an area differ only in what never needs an overlap check.
bool sameOccurrences(BlockedArea a, BlockedArea b)
{
  // Taking b's label and lock makes these two fields equal, so the comparison sees only the other
  // fields.
  a.label = b.label;
  a.locked = b.locked;
  return a == b;
}

// Whether the series `area` asks for ends before its first day. Normalising drops such an end,
// which repairs stored data; a user who sets one is told instead of getting an endless series.
bool endsBeforeItsFirstDay(const Json& area, const BlockedArea& normalised)
{
  // With no repeat, or an `until` that survived normalising, nothing was dropped.
  if (!normalised.repeat || normalised.repeat->until)
    return false;
  const auto repeat = area.find("repeat");
  if (repeat == area.end() || !repeat->is_object())
    return false;
  const auto until = repeat->find("until");
  if (until == repeat->end() || !until->is_string())
    return false;
  // An `until` that does not parse as a date is not reported here; only one parsed and earlier
  // than the start day counts.
  const auto last = parseLocalDate(until->get<std::string>());
  return last && *last < localDateOf(normalised.startTime);
}

// Whether `changes` names anything but the lock, which is all a locked area accepts.
bool changesMoreThanTheLock(const Json& changes)
{
  if (!changes.is_object())
    return false;
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    if (it.key() != "locked")
      return true;
  }
  return false;
}

void addException(BlockedArea& area, std::string date)
{
  // Exceptions stay sorted and without duplicates: adding a date already present does nothing.
  const auto at = std::lower_bound(area.exceptions.begin(), area.exceptions.end(), date);
  if (at == area.exceptions.end() || *at != date)
    area.exceptions.insert(at, std::move(date));
}

} // namespace

// `lockedAllowed` lets updateBlockedArea reach a locked area so that its lock can be lifted; every
// other caller passes false.
Result<std::size_t> WorkspaceStore::requireBlockedArea(std::string_view areaId, bool lockedAllowed) const
{
  const auto& areas = state_.blockedAreas;
  const auto found =
      std::find_if(areas.begin(), areas.end(), [&](const BlockedArea& area) { return area.id == areaId; });
  if (found == areas.end())
    return std::unexpected(error("blockedAreaNotFound"));
  if (found->locked && !lockedAllowed)
    return std::unexpected(error("blockedAreaLocked"));
  return static_cast<std::size_t>(std::distance(areas.begin(), found));
}

Result<std::size_t> WorkspaceStore::requireBlockedOccurrence(std::string_view areaId,
                                                             std::string_view date) const
{
  const std::size_t position = TRY(requireBlockedArea(areaId, false));
  // Only a series needs a valid date; for a single area the date is ignored.
  if (state_.blockedAreas[position].repeat && !parseLocalDate(date))
    return std::unexpected(error("blockedAreaInvalid"));
  return position;
}

Result<void> WorkspaceStore::checkBlockedAreaFree(const BlockedArea& area, const BlockedAreaList& areas) const
{
  const Time now = services_.clock.now();
  std::size_t covered = entriesCoveredBy(entryIndex_, area, now).size();
  if (const auto& timer = state_.activeTimer) {
    // The running timer counts as an entry from its start up to now.
    const Time end = timer->startedAt + std::max<Time>(1, now - timer->startedAt);
    if (OccurrenceCursor(area, timer->startedAt, end).next())
      ++covered;
  }
  if (covered > 0)
    return std::unexpected(error("blockedAreaOverlapsEntries", {{"count", std::to_string(covered)}}));
  // `areas` is the list as it will be after the change, so neighbours are judged against the new
  // version.
  if (!areasOverlapping(areas, area, now).empty())
    return std::unexpected(error("blockedAreaOverlapsBlockedArea"));
  return {};
}

Result<BlockedArea> WorkspaceStore::addBlockedArea(const Json& area)
{
  // Input that is not an object counts as empty. The id and exceptions are forced, so the caller
  // cannot set either.
  Json value = area.is_object() ? area : Json::object();
  value["id"] = pendingId;
  value["exceptions"] = Json::array();
  auto normalised = normaliseBlockedArea(value);
  if (!normalised)
    return std::unexpected(error("blockedAreaInvalid"));
  if (endsBeforeItsFirstDay(value, *normalised))
    return std::unexpected(error("blockedAreaEndsBeforeStart"));
  // The id is drawn only once the input has passed normalisation and the end check.
  normalised->id = services_.ids.next("blocked");
  TRY(checkBlockedAreaFree(*normalised, state_.blockedAreas));
  StoreTransaction(*this).append(*normalised);
  return *normalised;
}

Result<BlockedArea> WorkspaceStore::updateBlockedArea(std::string_view areaId, const Json& changes)
{
  const std::size_t position = TRY(requireBlockedArea(areaId, true));
  const BlockedArea& current = state_.blockedAreas[position];
  // A locked area accepts `{"locked": false}` or `{"locked": true}`; any other key is refused.
  if (current.locked && changesMoreThanTheLock(changes))
    return std::unexpected(error("blockedAreaLocked"));
  // Top-level keys in `changes` replace the current ones, and the id is put back so the area
  // cannot be renamed.
  Json merged = toJson(current);
  if (changes.is_object())
    merged.update(changes);
  merged["id"] = current.id;
  auto updated = normaliseBlockedArea(merged);
  if (!updated)
    return std::unexpected(error("blockedAreaInvalid"));
  if (endsBeforeItsFirstDay(merged, *updated))
    return std::unexpected(error("blockedAreaEndsBeforeStart"));
  // A label or lock change skips the overlap check, so such a change is not blocked when the area
  // already touches something.
  if (!sameOccurrences(current, *updated)) {
    // A copy with the updated area in place, so the check does not meet the old version of the
    // same area.
    BlockedAreaList after = state_.blockedAreas;
    after.mutableAt(position) = *updated;
    TRY(checkBlockedAreaFree(*updated, after));
  }
  StoreTransaction(*this).replace(position, *updated);
  return *updated;
}

Result<BlockedArea> WorkspaceStore::setBlockedAreaLocked(std::string_view areaId, bool locked)
{
  return updateBlockedArea(areaId, Json{{"locked", locked}});
}

Result<void> WorkspaceStore::deleteBlockedArea(std::string_view areaId)
{
  // A locked area cannot be deleted, only unlocked first.
  const std::size_t position = TRY(requireBlockedArea(areaId, false));
  StoreTransaction(*this).erase<BlockedArea>(position);
  return {};
}

Result<BlockedArea> WorkspaceStore::changeBlockedOccurrence(std::string_view areaId, std::string_view date,
                                                            Time startTime, Time durationMs)
{
  const std::size_t position = TRY(requireBlockedOccurrence(areaId, date));
  const BlockedArea& series = state_.blockedAreas[position];
  // Without a repeat the occurrence is the area itself, so the new times go to it.
  if (!series.repeat)
    return updateBlockedArea(areaId, withTimes(startTime, durationMs));
  // The new single area carries only the times and the series' label; it has no repeat and is not
  // locked.
  Json single = withTimes(startTime, durationMs);
  single["id"] = pendingId;
  single["label"] = series.label;
  auto moved = normaliseBlockedArea(single);
  if (!moved)
    return std::unexpected(error("blockedAreaInvalid"));
  moved->id = services_.ids.next("blocked");
  BlockedArea rest = series;
  addException(rest, std::string(date));
  BlockedAreaList after = state_.blockedAreas;
  after.mutableAt(position) = rest;
  // Both are checked against the list with the exception added, so the moved occurrence no longer
  // meets its old place in the series.
  TRY(checkBlockedAreaFree(*moved, after));
  TRY(checkBlockedAreaFree(rest, after));
  StoreTransaction transaction(*this);
  transaction.replace(position, std::move(rest));
  transaction.append(*moved);
  return *moved;
}

Result<void> WorkspaceStore::deleteBlockedOccurrence(std::string_view areaId, std::string_view date)
{
  const std::size_t position = TRY(requireBlockedOccurrence(areaId, date));
  const BlockedArea& area = state_.blockedAreas[position];
  // A single area has only the one occurrence, so it is deleted whole.
  if (!area.repeat)
    return deleteBlockedArea(areaId);
  BlockedArea rest = area;
  addException(rest, std::string(date));
  StoreTransaction(*this).replace(position, std::move(rest));
  return {};
}

Result<BlockedArea> WorkspaceStore::moveBlockedSeries(std::string_view areaId, std::string_view date,
                                                      Time startTime, Time durationMs)
{
  const std::size_t position = TRY(requireBlockedOccurrence(areaId, date));
  const BlockedArea& series = state_.blockedAreas[position];
  if (!series.repeat)
    return updateBlockedArea(areaId, withTimes(startTime, durationMs));
  // Counted on calendar days, so a move across a summer-time change shifts by whole days.
  const int shift = daysBetween(parseLocalDate(date).value_or(LocalDate{}), localDateOf(startTime));
  const LocalClock newTime = localClockOf(startTime);
  // The series' first start moves by the same days and takes the new clock time.
  const Time firstStart =
      localInstant(addDays(localDateOf(series.startTime), shift), newTime.hour, newTime.minute);
  // The end date and exceptions shift by the same days; a text that does not parse is kept as it
  // is.
  const auto shifted = [&](const std::string& day) {
    const auto parsed = parseLocalDate(day);
    return parsed ? dateText(addDays(*parsed, shift)) : day;
  };
  // `until` is written as null unless the series has one, so the merged JSON never keeps an old
  // end date.
  Json repeat{{"freq", name(series.repeat->freq)}, {"until", nullptr}};
  Json weekdays = Json::array();
  for (const int weekday : series.repeat->weekdays)
    weekdays.push_back(((weekday + shift) % 7 + 7) % 7);
  repeat["weekdays"] = std::move(weekdays);
  if (series.repeat->until)
    repeat["until"] = shifted(*series.repeat->until);
  Json exceptions = Json::array();
  for (const auto& exception : series.exceptions)
    exceptions.push_back(shifted(exception));
  Json changes = withTimes(firstStart, durationMs);
  changes["repeat"] = std::move(repeat);
  changes["exceptions"] = std::move(exceptions);
  // Goes through updateBlockedArea, so the shifted series is normalised and checked for overlaps
  // like any other change.
  return updateBlockedArea(areaId, changes);
}

} // namespace tallyhour
