#pragma once

#include "billing/money/money.hpp"
#include "billing/statistics/statistics_filter.hpp"
#include "billing/statistics/statistics_rankings.hpp"
#include "billing/statistics/statistics_trend.hpp"

#include <array>
#include <cstddef>
#include <vector>

// The statistics window: key figures, warnings, a trend and rankings over the time entries (as the
// global tag filter narrows them) and the invoices of a workspace. It looks at every entry once, so it
// runs on a worker over a snapshot of the state.
namespace tallyhour {

struct StatisticsFigures {
  Time trackedMs = 0;
  Time openMs = 0;
  Time invoicedMs = 0;
  Time notBillableMs = 0;
  Cents openValue = 0; // open billable time at the projects' rates, each project priced once
  Cents invoicedNet = 0;
  std::size_t entries = 0;

  bool operator==(const StatisticsFigures&) const = default;
};

struct StatisticsWarnings {
  std::size_t withoutRate = 0;     // counted billable entries in projects without a rate
  std::size_t withoutCustomer = 0; // counted billable entries without a customer
  std::size_t openBillable = 0;    // counted open billable entries with rate and customer
  Cents openBillableValue = 0;

  bool operator==(const StatisticsWarnings&) const = default;
};

struct TrendBucket {
  Time trackedMs = 0;
  Time openMs = 0;
  Cents revenue = 0;

  bool operator==(const TrendBucket&) const = default;
};

enum class RankingId {
  projectsByTime,
  projectsByOpenValue,
  customersByTime,
  activitiesByTime,
  customersByRevenue
};
inline constexpr std::array<RankingId, 5> rankingIds{
    RankingId::projectsByTime, RankingId::projectsByOpenValue, RankingId::customersByTime,
    RankingId::activitiesByTime, RankingId::customersByRevenue};
std::string_view name(RankingId id);

struct Statistics {
  // Neither an entry (as the tag filter lets them through) nor an invoice that counts.
  bool empty = true;
  StatisticsFigures figures;
  StatisticsWarnings warnings;
  TrendAxis axis;
  std::vector<TrendBucket> buckets; // one per bucket of the axis
  std::array<std::vector<RankingRow>, rankingIds.size()> rankings;

  const std::vector<RankingRow>& ranking(RankingId id) const
  {
    return rankings[static_cast<std::size_t>(id)];
  }
};

Statistics computeStatistics(const WorkspaceState& state, const I18n& i18n, const StatisticsFilter& filter,
                             Time now);

inline constexpr std::size_t rankingRowsShown = 5;

// The window's view model: the filter bar, the figures, warnings, the trend's bars in the filter's
// mode and the rankings, all with their texts, and the text that stands alone while nothing counts.
Json statisticsView(const WorkspaceState& state, const I18n& i18n, const Json& filter, Time now,
                    const EntryTagFilter& tags);

} // namespace tallyhour
