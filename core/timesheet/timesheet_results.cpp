/*
 * Caches the last timesheet match behind one mutex. resultFor builds a key from the applied
 * filter, the period's resolved bounds and the language. When the revision and key both match, it
 * hands back the shared result. Otherwise it matches the entries again while still holding the
 * lock. forget drops the result, the key and the search texts.
 */
#include "core/timesheet/timesheet_results.hpp"

namespace tallyhour {

std::shared_ptr<const TimesheetResult> TimesheetResults::resultFor(const WorkspaceState& state,
                                                                   std::int64_t revision, Language language,
                                                                   const Json& filter, Time now,
                                                                   const EntryTagFilter& tags)
{
  const RecordLookup lookup(state);
  TimesheetFilter applied = readTimesheetFilter(lookup, filter, now);
  applied.tags = tags;
  // The period's bounds rather than its name: "today" is another day after midnight.
  const TimeRange range = periodRange(applied.period, now, applied.custom);
  const std::string key = toJson(applied).dump() + std::to_string(range.start) + "/" +
                          std::to_string(range.end) + std::string(languageCode(language));

  const std::scoped_lock lock(mutex_);
  if (last_ && revision_ == revision && key_ == key)
    return last_;
  auto result = std::make_shared<TimesheetResult>(TimesheetResult{state, I18n(language), applied, {}});
  result->match = matchTimesheet(lookup, result->i18n, applied, now, texts_);
  revision_ = revision;
  key_ = key;
  last_ = std::move(result);
  return last_;
}

void TimesheetResults::forget()
{
  // The old result is swapped out under the lock but released only when `last` leaves scope after
  // the lock's block, so freeing a large state never holds up other callers.
  std::shared_ptr<const TimesheetResult> last;
  {
    const std::scoped_lock lock(mutex_);
    std::swap(last, last_);
    revision_ = -1;
    key_.clear();
    texts_ = SearchTexts();
  }
}

} // namespace tallyhour
