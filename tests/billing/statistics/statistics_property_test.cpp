/*
 * Drives a fixture workspace through 300 random changes (adding, changing and deleting entries,
 * creating and deleting invoices) and checks two readers against a recomputation written out in
 * the test after every tenth change. expectOverviewRecomputed rebuilds the revenue overview from
 * each entry row and each invoice row. expectStatisticsRecomputed applies a randomly drawn filter
 * row by row and compares counts, durations, warnings and trend buckets with computeStatistics.
 * randomChange and the checks share one generator, so the sequence of changes, moments and filters
 * depends only on the seed.
 */
#include "billing/statistics/revenue_overview.hpp"
#include "billing/statistics/statistics_dashboard.hpp"
#include "billing/statistics/statistics_rows.hpp"
#include "core/calendar/local_date.hpp"

#include "../billing_fixture.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>

// The figures read from the store's aggregates, and those of one pass, equal a recomputation over
// every entry row and invoice row after any sequence of changes.
namespace tallyhour {
namespace {

using namespace billing_testing;

// Project ids the random changes draw from; the three besides "web" are added in SetUp, each with
// a different billing setup.
const char* const projectIds[] = {"web", "inhouse", "free", "fraction"};
// Each row holds a statistics filter key followed by the two values a check may set it to; a key
// can also be left out entirely.
const char* const filterChoices[][3] = {{"projectId", "all", "inhouse"},
                                        {"customerId", "none", "acme"},
                                        {"activityId", "none", "design"},
                                        {"status", "open", "invoiced"}};

class StatisticsPropertyTest : public BillingFixture {
protected:
  // Adds three projects next to the fixture's "web": "inhouse" has a rate but no customer, "free"
  // a customer but no rate, and "fraction" a rate of 33.33, so time amounts need rounding to
  // cents.
  void SetUp() override
  {
    BillingFixture::SetUp();
    Json state = workspace({}, Json::object(), {});
    state["projects"].push_back({{"id", "inhouse"}, {"name", "Inhouse"}, {"hourlyRate", 60}});
    state["projects"].push_back({{"id", "free"}, {"name", "Pro bono"}, {"customerId", "acme"}});
    state["projects"].push_back(
        {{"id", "fraction"}, {"name", "Odd rate"}, {"hourlyRate", 33.33}, {"customerId", "other"}});
    use(state);
    // Fixes the clock before any entry exists, so every run starts from the same moment.
    clock.set(localInstant({2026, 1, 20}, 12, 0));
  }

  void randomChange(std::mt19937& random)
  {
    // Returns a value in [0, n) from the shared generator, so every choice depends only on the
    // seed and the order of draws.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto& entries = store->state().entries;
    // With no entries only an add is possible; otherwise kinds 0 and 1 both add, making adds twice
    // as likely as each other change, so the workspace grows over the run.
    const int kind = entries.empty() ? 0 : pick(6);
    // Days stay within 1 to 28, so every drawn date exists; durations are 0 to 7 times 1,234,567
    // ms, so zero-length entries occur; a quarter of adds are non-billable and a third carry the
    // design activity.
    if (kind <= 1) {
      // From the middle of last year to the end of this one, so that open work of both years counts.
      const Time start = localInstant({2025, 6 + pick(7), 1 + pick(28)}, pick(24), pick(4) * 15);
      (void)store->addEntry({.projectId = projectIds[pick(4)],
                             .activityId = pick(3) == 0 ? "design" : "",
                             .startTime = start,
                             .durationMs = pick(8) * 1'234'567,
                             .note = "",
                             .billable = pick(4) != 0});
    } else if (kind == 2) {
      // Picks an existing entry and rewrites its duration to 0 to 19 quarter hours, its billable
      // flag and its project; whatever the store returns is ignored, since only the aggregates
      // afterwards are compared.
      const std::string id = entries[static_cast<std::size_t>(pick(static_cast<int>(entries.size())))].id;
      (void)store->updateEntry(id, {{"durationMs", pick(20) * 900'000},
                                    {"billable", pick(2) == 0},
                                    {"projectId", projectIds[pick(4)]}});
    } else if (kind == 3) {
      (void)store->deleteEntry(entries[static_cast<std::size_t>(pick(static_cast<int>(entries.size())))].id);
    } else if (kind == 4) {
      // Moves the clock to a random day of 2025 or 2026 before creating an invoice, so invoices
      // are created at moments in both years; the result of createInvoice is ignored like the
      // others.
      clock.set(localInstant({2025 + pick(2), 1 + pick(12), 1 + pick(28)}, 10, 0));
      (void)invoices->createInvoice(projectIds[pick(4)], {});
    } else if (const auto& list = store->state().invoices; !list.empty()) {
      (void)invoices->deleteInvoice(
          invoiceText(list[static_cast<std::size_t>(pick(static_cast<int>(list.size())))], "id"));
    }
  }

  // The overview's sums as the definitions read: every entry row and every invoice row.
  void expectOverviewRecomputed(Time now)
  {
    const WorkspaceState& state = store->state();
    const RecordLookup lookup(state);
    // Open billable time is summed per project, keeping the rate of the last entry seen for it, so
    // the amount is derived once from each project's total rather than entry by entry.
    std::map<std::string, std::pair<Time, double>> openByProject;
    std::size_t unpriced = 0;
    for (const TimeEntry& entry : state.entries) {
      const EntryRow row = entryRow(lookup, i18n, entry);
      // Only open, billable entries with positive duration count; the zero durations that adds and
      // updates can produce are skipped here.
      if (row.invoiced || !row.billable || row.durationMs <= 0)
        continue;
      // A positive estimated value marks the entry as priced; the rest are counted as unpriced
      // instead of adding to revenue.
      if (row.estimatedNetValue > 0) {
        openByProject[row.projectId].first += row.durationMs;
        openByProject[row.projectId].second = row.hourlyRate;
      } else {
        ++unpriced;
      }
    }
    Cents open = 0;
    // timeAmount yields an optional that is dereferenced for each priced project's total; for
    // example 3 h on "fraction" at 33.33 comes to 9999 cents.
    for (const auto& [project, time] : openByProject)
      open += *timeAmount(time.first, time.second);
    // Invoiced revenue covers only the calendar year of now, which the checks draw from 2025 or
    // 2026, so invoices from the other year must drop out.
    const int year = localDateOf(now).year;
    Cents invoiced = 0;
    for (const Json& stored : state.invoices) {
      const InvoiceRow row = invoiceRow(i18n, stored);
      // Canceled invoices and those without a positive issue date do not count.
      if (!row.canceled && row.issueDate > 0 && localDateOf(row.issueDate).year == year)
        invoiced += row.netTotal;
    }
    const RevenueOverview overview = revenueOverview(*store, dunning::InvoiceBriefs(state.invoices), now);
    EXPECT_EQ(overview.estimatedOpenRevenue, open);
    EXPECT_EQ(overview.unpricedOpenEntries, unpriced);
    EXPECT_EQ(overview.invoicedRevenue, invoiced);
  }

  // The figures of one pass against a filter applied row by row.
  void expectStatisticsRecomputed(const Json& filter, Time now)
  {
    const WorkspaceState& state = store->state();
    const RecordLookup lookup(state);
    // The Json filter is read the same way computeStatistics reads it, so keys left out take the
    // reader's defaults and the row-by-row test below uses the same values.
    const StatisticsFilter read = readStatisticsFilter(lookup, filter, now);
    // An empty range means no date bound, and the start-time test below is then skipped.
    const auto range = statisticsRange(read, now);
    StatisticsFigures figures;
    StatisticsWarnings warnings;
    for (const TimeEntry& entry : state.entries) {
      const EntryRow row = entryRow(lookup, i18n, entry);
      // "all" accepts every row, "none" only rows without that id, and any other value only rows
      // whose id equals it; projectId is a plain string on the row, so it gets only the "all" or
      // equality test.
      const auto choice = [](const std::string& chosen, const std::optional<std::string>& id) {
        return chosen == "all" || (chosen == "none" ? !id : id == chosen);
      };
      if ((range && !range->contains(row.startTime)) ||
          (read.entries.projectId != "all" && row.projectId != read.entries.projectId) ||
          !choice(read.entries.customerId, row.customerId) ||
          !choice(read.entries.activityId, row.activityId) ||
          (read.entries.status == EntryStatus::open && row.invoiced) ||
          (read.entries.status == EntryStatus::invoiced && !row.invoiced))
        continue;
      ++figures.entries;
      figures.trackedMs += row.durationMs;
      (row.invoiced ? figures.invoicedMs : figures.openMs) += row.durationMs;
      figures.notBillableMs += row.billable ? 0 : row.durationMs;
      // Warnings look only at billable rows: a rate of 0 or less, a missing customer, and open
      // rows whose billing setup is complete.
      if (row.billable) {
        warnings.withoutRate += row.hourlyRate > 0 ? 0 : 1;
        warnings.withoutCustomer += row.customerId ? 0 : 1;
        warnings.openBillable += !row.invoiced && row.hasBillingSetup ? 1 : 0;
      }
    }
    const Statistics statistics = computeStatistics(state, i18n, read, now);
    // Each comparison prints the filter, so a failure names the combination that produced it.
    EXPECT_EQ(statistics.figures.entries, figures.entries) << filter;
    EXPECT_EQ(statistics.figures.trackedMs, figures.trackedMs) << filter;
    EXPECT_EQ(statistics.figures.openMs, figures.openMs) << filter;
    EXPECT_EQ(statistics.figures.invoicedMs, figures.invoicedMs) << filter;
    EXPECT_EQ(statistics.figures.notBillableMs, figures.notBillableMs) << filter;
    EXPECT_EQ(statistics.warnings.withoutRate, warnings.withoutRate) << filter;
    EXPECT_EQ(statistics.warnings.withoutCustomer, warnings.withoutCustomer) << filter;
    EXPECT_EQ(statistics.warnings.openBillable, warnings.openBillable) << filter;
    Time bucketed = 0;
    for (const TrendBucket& bucket : statistics.buckets)
      bucketed += bucket.trackedMs;
    // The trend buckets must account for all tracked time only when a range bounds the period;
    // without one the bucket sum is not checked.
    if (range)
      EXPECT_EQ(bucketed, figures.trackedMs) << filter;
  }
};

TEST_F(StatisticsPropertyTest, AggregatesEqualAFullRecomputation)
{
  // The fixed seed makes the 300 changes and the drawn filters repeat identically on every run.
  std::mt19937 random(20260615);
  const char* const periods[] = {"month", "quarter", "year", "all", "week"};
  for (int round = 0; round < 300; ++round) {
    randomChange(random);
    // Checks after every tenth change, 30 checks in all, the first after ten changes.
    if (round % 10 != 9)
      continue;
    // The moment checked against is noon on the 15th of a random month in 2025 or 2026.
    const Time now =
        localInstant({2025 + static_cast<int>(random() % 2), 1 + static_cast<int>(random() % 12), 15}, 12, 0);
    expectOverviewRecomputed(now);
    // A random period, and each of the four filter keys with even odds, set to one of its two
    // values.
    Json filter{{"period", periods[random() % 5]}};
    for (const auto& choice : filterChoices)
      if (random() % 2 == 0)
        filter[choice[0]] = choice[1 + random() % 2];
    expectStatisticsRecomputed(filter, now);
    // Stops at the first failing round, so one bad state does not repeat its reports for every
    // later round.
    if (HasFailure())
      break;
  }
  // Guards the run itself: after 300 rounds the seed must have built more than 20 entries and 3
  // invoices, otherwise the checks compared nearly empty states.
  EXPECT_GT(store->state().entries.size(), 20u);
  EXPECT_GT(store->state().invoices.size(), 3u);
}

} // namespace
} // namespace tallyhour
