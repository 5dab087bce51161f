/*
 * Lists the occurrences of blocked areas between local midnight today and local midnight
 * blockedListDays days later, each with its fields and range text.
 */
#include "core/views/blocked_area_list_view.hpp"

#include "core/calendar/local_date.hpp"

namespace tallyhour {

Json occurrenceJson(const Occurrence& occurrence)
{
  return Json{{"areaId", occurrence.areaId}, {"date", occurrence.date},     {"start", occurrence.start},
              {"end", occurrence.end},       {"locked", occurrence.locked}, {"label", occurrence.label},
              {"series", occurrence.series}};
}

Json blockedAreaListView(const WorkspaceStore& store, const I18n& i18n, Time now)
{
  const LocalDate today = localDateOf(now);
  const Time from = localMidnight(today);
  // Ending at the midnight seven days on covers today and the six following days in full.
  const Time to = localMidnight(addDays(today, blockedListDays));
  Json rows = Json::array();
  for (const auto& occurrence : occurrencesIn(store.state().blockedAreas, from, to))
    rows.push_back(Json{{"occurrence", occurrenceJson(occurrence)},
                        {"rangeText", occurrenceRangeText(i18n, occurrence)}});
  return Json{{"rows", std::move(rows)}};
}

} // namespace tallyhour
