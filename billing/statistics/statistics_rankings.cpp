/*
 * Turns a tally into its ranking: it drops groups without a positive sum, gives each kept group
 * its whole-percent share of the kept total, and sorts the largest first.
 */
#include "billing/statistics/statistics_rankings.hpp"

#include "billing/statistics/revenue_overview.hpp"

#include <algorithm>

namespace tallyhour {

std::vector<RankingRow> RankingTally::ranked() const
{
  std::vector<RankingRow> kept;
  WideCents total = 0;
  for (const RankingRow& row : rows_)
    if (row.value > 0) {
      kept.push_back(row);
      total += row.value;
    }
  for (RankingRow& row : kept)
    row.percent = wholePercent(row.value, total);
  std::ranges::stable_sort(kept, [](const RankingRow& a, const RankingRow& b) { return a.value > b.value; });
  return kept;
}

} // namespace tallyhour
