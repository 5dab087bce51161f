/*
 * Checks time spans against the workspace's blocked areas, turning the first overlapping
 * occurrence into a refusal whose text names it.
 */
#include "core/store/store.hpp"

#include "core/calendar/occurrences.hpp"
#include "core/i18n/format.hpp"

namespace tallyhour {

Result<void> WorkspaceStore::entryIntervalFree(Time start, Time end) const
{
  const auto occurrence = firstOverlap(state_.blockedAreas, start, end);
  if (!occurrence)
    return {};
  return std::unexpected(
      error("entryOnBlockedArea", {{"range", occurrenceRangeText(services_.i18n, *occurrence)}}));
}

Result<void> WorkspaceStore::instantFree(Time instant) const
{
  // An instant is tested as the one-millisecond span that starts there, so the same overlap search
  // also serves timers.
  const auto occurrence = firstOverlap(state_.blockedAreas, instant, instant + 1);
  if (!occurrence)
    return {};
  return std::unexpected(
      error("timerOnBlockedArea", {{"end", formatTimeShort(services_.i18n.language(), occurrence->end)}}));
}

} // namespace tallyhour
