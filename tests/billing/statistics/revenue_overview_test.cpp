/*
 * Tests revenueOverview and paidSplit against workspaces built for each case. overviewOf creates a
 * small-business workspace, adds a zero-rate "free" project, loads it into the store and computes
 * the overview from the store's invoice briefs at a chosen moment. The cases check how the current
 * year's issued net totals map to status and progress percent, how the prior year is kept apart,
 * how open billable time is forecast and filled into the bar, and how gross totals split into paid
 * and unpaid according to the dunning plugin's records.
 */
#include "billing/statistics/revenue_overview.hpp"

#include "../billing_fixture.hpp"

#include <gtest/gtest.h>

namespace tallyhour {
namespace {

using namespace billing_testing;

constexpr Time june15 = 1'781'517'600'000;   // 2026-06-15T12:00:00+02:00
constexpr Time jan2 = 1'767'348'000'000;     // 2026-01-02T11:00:00+01:00
constexpr Time march1 = 1'772'352'000'000;   // 2026-03-01T09:00:00+01:00
constexpr Time lastJuly = 1'751'364'000'000; // 2025-07-01T12:00:00+02:00

// Builds an issued invoice for project web and customer acme, with gross equal to net; keys in
// extra replace the defaults through update.
Json issued(std::string id, Time at, double net, Json extra = Json::object())
{
  Json invoice{
      {"id", id},          {"number", "2026-" + id}, {"status", "issued"},
      {"issueDate", at},   {"createdAt", at},        {"netTotal", net},
      {"grossTotal", net}, {"projectId", "web"},     {"customer", {{"id", "acme"}, {"name", "ACME"}}}};
  invoice.update(extra);
  return invoice;
}

class RevenueOverviewTest : public BillingFixture {
protected:
  RevenueOverview overviewOf(Records invoices, Records entries = {}, Time now = june15)
  {
    Json state = workspace(std::move(entries), {{"smallBusiness", true}}, std::move(invoices));
    // The zero hourly rate makes this project's open time count as unpriced instead of being
    // forecast.
    state["projects"].push_back({{"id", "free"}, {"name", "Pro bono"}, {"hourlyRate", 0}});
    use(state);
    return revenueOverview(*store, dunning::InvoiceBriefs(store->state().invoices), now);
  }
};

TEST_F(RevenueOverviewTest, TheYearsNetInvoicesSetTheStatus)
{
  struct Case {
    const char* name;
    std::vector<Json> invoices;
    Cents invoiced;
    RevenueStatus status;
    std::int64_t progress;
  };
  // Progress is rounded, not truncated: 1,999,999 cents is 79.99996 % of 2,500,000 and shows as 80
  // while the status stays safe, so the status is decided on cents. 25,000.00 is still
  // approaching, one cent more is critical, and above 100,000.00 it is exceeded, where progress
  // reads 400.
  const std::vector<Case> cases{
      {"20,000", {issued("a", march1, 20'000)}, 2'000'000, RevenueStatus::approaching, 80},
      // Summed as doubles these give 19,999.999999999996, which would still read as safe.
      {"four amounts",
       {issued("a", march1, 8'953.48), issued("b", march1, 7'574.37), issued("c", march1, 2'788.99),
        issued("d", march1, 683.16)},
       2'000'000,
       RevenueStatus::approaching,
       80},
      {"just below 80 %", {issued("a", march1, 19'999.99)}, 1'999'999, RevenueStatus::safe, 80},
      {"exactly the threshold", {issued("a", march1, 25'000)}, 2'500'000, RevenueStatus::approaching, 100},
      {"a cent above", {issued("a", march1, 25'000.01)}, 2'500'001, RevenueStatus::critical, 100},
      {"the ceiling", {issued("a", march1, 100'000)}, 10'000'000, RevenueStatus::critical, 400},
      {"above the ceiling", {issued("a", march1, 100'000.01)}, 10'000'001, RevenueStatus::exceeded, 400},
      {"canceled", {issued("a", march1, 30'000, {{"status", "canceled"}})}, 0, RevenueStatus::safe, 0},
      {"net, not gross",
       {issued("a", march1, 10'000, {{"grossTotal", 11'900}})},
       1'000'000,
       RevenueStatus::safe,
       40},
      // 00:30 on 1 January in Berlin is still 31 December in UTC.
      {"new year's night", {issued("a", 1'767'223'800'000, 5'000)}, 500'000, RevenueStatus::safe, 20},
      {"new year's eve", {issued("a", 1'767'221'940'000, 5'000)}, 0, RevenueStatus::safe, 0},
      {"no issue date", {issued("a", march1, 5'000, {{"issueDate", nullptr}})}, 0, RevenueStatus::safe, 0},
  };
  // Each case loads its own workspace through overviewOf, so invoices from one case do not carry
  // into the next.
  for (const Case& c : cases) {
    const RevenueOverview overview = overviewOf(Json(c.invoices));
    EXPECT_EQ(overview.invoicedRevenue, c.invoiced) << c.name;
    EXPECT_EQ(overview.status, c.status) << c.name;
    EXPECT_EQ(overview.progressPercent, c.progress) << c.name;
    EXPECT_EQ(overview.currentYear, 2026);
  }
}

TEST_F(RevenueOverviewTest, LastYearCountsOnlyAsThePriorYear)
{
  // 26,000 invoiced last July is above the 25,000 threshold; exactly 25,000 does not count as
  // exceeded, as the last line checks.
  const RevenueOverview overview = overviewOf({issued("a", lastJuly, 26'000)});
  EXPECT_EQ(overview.previousYear, 2025);
  EXPECT_EQ(overview.previousYearRevenue, 2'600'000);
  EXPECT_TRUE(overview.priorYearExceeded);
  EXPECT_EQ(overview.invoicedRevenue, 0);
  EXPECT_EQ(overview.status, RevenueStatus::safe);
  // Only prior-year invoices exist, so the current year shows no revenue.
  EXPECT_FALSE(overview.hasRevenue);

  EXPECT_FALSE(overviewOf({issued("a", lastJuly, 25'000)}).priorYearExceeded);
}

TEST_F(RevenueOverviewTest, OpenTimeIsForecastAtTheProjectsRate)
{
  // 12.5 h at 80 per hour: 1,000.00 open on top of 24,000.00 invoiced.
  const RevenueOverview overview =
      overviewOf({issued("a", march1, 24'000)}, {entry("e", march1, 45'000'000)});
  EXPECT_EQ(overview.estimatedOpenRevenue, 100'000);
  EXPECT_EQ(overview.projectedRevenue, 2'500'000);
  // 24,000 + 1,000 = 25,000.00 equals the threshold and already counts as projected to exceed it.
  EXPECT_TRUE(overview.projectedExceeds);
  EXPECT_EQ(overview.status, RevenueStatus::approaching);
  // 24,000 / 25,000 = 96 %, and the 1,000 open is 4 %.
  EXPECT_EQ(overview.progressPercent, 96);
  EXPECT_EQ(overview.openPercent, 4);
  EXPECT_DOUBLE_EQ(overview.invoicedFillPercent, 96);
  EXPECT_DOUBLE_EQ(overview.openFillPercent, 4);
  EXPECT_TRUE(overview.hasEstimates);

  // Past the threshold nothing is projected to exceed it any more: it is exceeded.
  EXPECT_FALSE(overviewOf({issued("a", march1, 25'000)}, {entry("e", march1, hour)}).projectedExceeds);
  // 20,000 + 80 = 20,080 stays below the threshold.
  EXPECT_FALSE(overviewOf({issued("a", march1, 20'000)}, {entry("e", march1, hour)}).projectedExceeds);
}

TEST_F(RevenueOverviewTest, TheOpenPartOfTheBarFillsOnlyWhatIsLeft)
{
  const RevenueOverview overview =
      overviewOf({issued("a", march1, 23'000)}, {entry("e", march1, 50 * hour)}); // 4,000.00 open
  // 23,000 / 25,000 = 92 %. The 4,000 open is 16 % of the threshold, but the open fill is capped
  // at the 8 % that remains.
  EXPECT_DOUBLE_EQ(overview.invoicedFillPercent, 92);
  EXPECT_DOUBLE_EQ(overview.openFillPercent, 8);
  EXPECT_EQ(overview.openPercent, 16);
}

TEST_F(RevenueOverviewTest, OnlyOpenBillableTimeIsForecastAndUnpricedTimeIsCounted)
{
  const RevenueOverview overview =
      overviewOf({}, {entry("open", march1, hour),
                      entry("invoiced", march1, hour, {{"invoiced", true}, {"invoiceId", "x"}}),
                      entry("private", march1, hour, {{"billable", false}}),
                      entry("free", march1, hour, {{"projectId", "free"}}),
                      entry("free-empty", march1, 0, {{"projectId", "free"}})});
  // Only "open" is forecast: 1 h at 80 = 8,000 cents. The invoiced, non-billable and unpriced
  // entries add nothing.
  EXPECT_EQ(overview.estimatedOpenRevenue, 8'000);
  // free-empty has no duration, so only "free" counts as an unpriced open entry.
  EXPECT_EQ(overview.unpricedOpenEntries, 1u);
  // With one unpriced entry the data is flagged as possibly incomplete.
  EXPECT_TRUE(overview.dataPossiblyIncomplete);
}

TEST_F(RevenueOverviewTest, DecembersOpenWorkCountsInJanuary)
{
  // Started on 15 December, still open on 2 January: it will be invoiced this year.
  const RevenueOverview overview =
      overviewOf({},
                 {entry("december", 1'765'789'200'000, 10 * hour),
                  entry("free", 1'765'789'200'000, hour, {{"projectId", "free"}})},
                 jan2);
  EXPECT_EQ(overview.currentYear, 2026);
  // 10 h at 80 = 800.00, counted in 2026 although the entry started in 2025.
  EXPECT_EQ(overview.estimatedOpenRevenue, 80'000);
  EXPECT_EQ(overview.unpricedOpenEntries, 1u);
}

TEST_F(RevenueOverviewTest, PaidSplitFollowsTheDunningRecords)
{
  struct Case {
    const char* name;
    Json records;
    PaidSplit split;
  };
  // Invoice a has a gross of 10,000 and b a gross of 1,900, so 1,190,000 cents are due in total.
  // Paying a gives 1,000,000 paid, which is 84.03 % and shows as 84. Invoice d, from the prior
  // year, never appears in the totals.
  const std::vector<Case> cases{
      {"none paid", Json::object(), {0, 1'190'000, 1'190'000, 0}},
      {"one paid", {{"a", {{"paidDate", march1}}}}, {1'000'000, 190'000, 1'190'000, 84}},
      {"both paid",
       {{"a", {{"paidDate", march1}}}, {"b", {{"paidDate", march1}}}},
       {1'190'000, 0, 1'190'000, 100}},
      // Only a number is a paid date, as the dunning plugin reads its records.
      {"a text is no date", {{"a", {{"paidDate", "2026-03-01"}}}}, {0, 1'190'000, 1'190'000, 0}},
  };
  for (const Case& c : cases) {
    Json state =
        workspace({}, Json::object(),
                  {issued("a", march1, 8'403.36, {{"grossTotal", 10'000}}),
                   issued("b", march1, 1'600, {{"grossTotal", 1'900}}),
                   issued("c", march1, 3'000, {{"status", "canceled"}}), issued("d", lastJuly, 4'000)});
    // A canceled invoice that was paid before stays out.
    Json records = c.records;
    records["c"] = {{"paidDate", march1}};
    // The records are read from the dunning plugin's settings under the workspace's plugins key.
    state["plugins"] = {{"settings", {{"tallyhour.dunning", {{"records", records}}}}}};
    use(state);
    EXPECT_EQ(paidSplit(dunning::InvoiceBriefs(store->state().invoices),
                        dunning::storedRecords(store->state()), june15),
              c.split)
        << c.name;
  }
}

TEST_F(RevenueOverviewTest, NothingInvoicedIsZeroPercentPaid)
{
  use(workspace({}));
  // With nothing invoiced, the paid percent is 0 even though the total is zero.
  EXPECT_EQ(paidSplit(dunning::InvoiceBriefs(store->state().invoices), {}, june15), (PaidSplit{0, 0, 0, 0}));
}

} // namespace
} // namespace tallyhour
