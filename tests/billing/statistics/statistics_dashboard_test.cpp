/*
 * Tests how statistics are computed and shown. A period filter becomes a local-time range, and the
 * range's length decides the bucket size. Figures, warnings and rankings follow the entry and
 * invoice filters, a tag lookup narrows entries but not invoices, and statisticsView renders the
 * texts. StatisticsTest loads a workspace with three projects, reads a filter through
 * readStatisticsFilter, replaces its tag filter and then calls computeStatistics. Times come from
 * localInstant, and the clock-change days are checked to last 23 and 25 hours.
 */
#include "billing/statistics/statistics_dashboard.hpp"

#include "core/calendar/local_date.hpp"

#include "../billing_fixture.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tallyhour {
namespace {

using namespace billing_testing;

// Converts a local wall-clock date and time to an instant through localInstant, so ranges can be
// written in local days.
Time at(LocalDate date, int hourOfDay, int minute = 0)
{
  return localInstant(date, hourOfDay, minute);
}

// The day that lasts 23 hours and, below it, the day that lasts 25; the PeriodsEnd test asserts
// both lengths.
constexpr LocalDate springForward{2026, 3, 29};
constexpr LocalDate fallBack{2026, 10, 25};
constexpr LocalDate wednesday{2026, 6, 17};

// Builds an issued invoice whose number equals its id, with gross equal to net, for project web
// and customer acme; extra replaces keys.
Json invoice(std::string id, Time issued, double net, Json extra = Json::object())
{
  Json value{{"id", id},
             {"number", id},
             {"status", "issued"},
             {"issueDate", issued},
             {"createdAt", issued},
             {"netTotal", net},
             {"grossTotal", net},
             {"projectId", "web"},
             {"customer", {{"id", "acme"}, {"name", "ACME"}}}};
  value.update(extra);
  return value;
}

// Entries carrying the tag: those whose id is listed.
class ListedTags final : public EntryTagLookup {
public:
  explicit ListedTags(std::set<std::string, std::less<>> ids) : ids_(std::move(ids)) {}
  // Always active, so even an empty id set excludes every entry.
  bool filterActive() const override { return true; }
  bool carriesFilterTag(std::string_view entryId) const override { return ids_.contains(entryId); }
  // Visits the ids in the set's sorted order.
  void forEachFilteredEntry(const std::function<void(std::string_view)>& visit) const override
  {
    for (const auto& id : ids_)
      visit(id);
  }
  std::optional<int> firstHue(std::string_view) const override { return std::nullopt; }

private:
  // The transparent std::less<> comparator lets contains take a string_view without building a
  // string.
  std::set<std::string, std::less<>> ids_;
};

class StatisticsTest : public BillingFixture {
protected:
  // "web" (80 per hour, ACME), "inhouse" (60, no customer) and "free" (no rate, ACME).
  void useEntries(Records entries, Records invoices = {})
  {
    Json state = workspace(std::move(entries), Json::object(), std::move(invoices));
    // web at 80 per hour comes from workspace; inhouse has no customerId, and free has a customer
    // but no rate.
    state["projects"].push_back({{"id", "inhouse"}, {"name", "Inhouse"}, {"hourlyRate", 60}});
    state["projects"].push_back({{"id", "free"}, {"name", "Pro bono"}, {"customerId", "acme"}});
    use(state);
  }

  Statistics statisticsOf(const Json& filter, Time now, EntryTagFilter tags = {})
  {
    StatisticsFilter read = readStatisticsFilter(RecordLookup(store->state()), filter, now);
    // Replaces whatever tag filter was read with the one given, or with a default EntryTagFilter
    // when the test passes none.
    read.entries.tags = std::move(tags);
    return computeStatistics(store->state(), i18n, read, now);
  }

  std::optional<TimeRange> rangeOf(const Json& filter, Time now)
  {
    // Returns nullopt when the filter leaves the range unbounded.
    return statisticsRange(readStatisticsFilter(RecordLookup(store->state()), filter, now), now);
  }
};

TEST_F(StatisticsTest, PeriodsEndAtTheNextLocalMidnight)
{
  useEntries({});
  struct Case {
    const char* name;
    Json filter;
    Time now;
    TimeRange range;
  };
  // Each range ends at the next local midnight, not 24 h after its start. Weeks start on Monday. A
  // custom range whose to lies before from, or whose to cannot be read, shrinks to the single day
  // of from.
  const Case cases[] = {
      {"today, 23 hours",
       {{"period", "today"}},
       at(springForward, 12),
       {at(springForward, 0), at({2026, 3, 30}, 0)}},
      {"today, 25 hours", {{"period", "today"}}, at(fallBack, 12), {at(fallBack, 0), at({2026, 10, 26}, 0)}},
      {"week from Monday",
       {{"period", "week"}},
       at(wednesday, 9),
       {at({2026, 6, 15}, 0), at({2026, 6, 22}, 0)}},
      {"week with the clock change",
       {{"period", "week"}},
       at(springForward, 9),
       {at({2026, 3, 23}, 0), at({2026, 3, 30}, 0)}},
      {"quarter", {{"period", "quarter"}}, at(wednesday, 9), {at({2026, 4, 1}, 0), at({2026, 7, 1}, 0)}},
      {"year", {{"period", "year"}}, at(wednesday, 9), {at({2026, 1, 1}, 0), at({2027, 1, 1}, 0)}},
      {"custom over the spring change",
       {{"period", "custom"}, {"from", "2026-03-29"}, {"to", "2026-03-29"}},
       at(wednesday, 9),
       {at(springForward, 0), at({2026, 3, 30}, 0)}},
      {"custom over the autumn change",
       {{"period", "custom"}, {"from", "2026-10-24"}, {"to", "2026-10-25"}},
       at(wednesday, 9),
       {at({2026, 10, 24}, 0), at({2026, 10, 26}, 0)}},
      {"to before from",
       {{"period", "custom"}, {"from", "2026-05-10"}, {"to", "2026-05-01"}},
       at(wednesday, 9),
       {at({2026, 5, 10}, 0), at({2026, 5, 11}, 0)}},
      {"to no date",
       {{"period", "custom"}, {"from", "2026-05-10"}, {"to", "soon"}},
       at(wednesday, 9),
       {at({2026, 5, 10}, 0), at({2026, 5, 11}, 0)}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rangeOf(c.filter, c.now), c.range) << c.name;
  EXPECT_EQ(at({2026, 3, 30}, 0) - at(springForward, 0), 23 * hour);
  EXPECT_EQ(at({2026, 10, 26}, 0) - at(fallBack, 0), 25 * hour);
  // An impossible from date and the period "all" both give no range.
  EXPECT_EQ(rangeOf({{"period", "custom"}, {"from", "2026-02-30"}, {"to", "2026-03-01"}}, at(wednesday, 9)),
            std::nullopt);
  EXPECT_EQ(rangeOf({{"period", "all"}}, at(wednesday, 9)), std::nullopt);
}

TEST_F(StatisticsTest, TodayKeepsItsLastHourOnTheLongDay)
{
  useEntries({entry("late", at(fallBack, 23, 30), hour), entry("next", at({2026, 10, 26}, 0, 30), hour),
              entry("spring-late", at(springForward, 23, 30), hour),
              entry("spring-next", at({2026, 3, 30}, 0, 30), hour)});
  // On the long day only "late" counts; "next" starts after that day's end.
  EXPECT_EQ(statisticsOf({{"period", "today"}}, at(fallBack, 12)).figures.entries, 1u);
  EXPECT_EQ(statisticsOf({{"period", "today"}}, at(springForward, 12)).figures.entries, 1u);
  const Statistics spring = statisticsOf({{"period", "today"}}, at(springForward, 12));
  EXPECT_EQ(spring.axis.unit, BucketUnit::hour);
  EXPECT_EQ(spring.axis.starts.size(), 23u);
  // The hour of spring-late lands whole in the last hourly bucket, although it runs past midnight.
  EXPECT_EQ(spring.buckets.back().trackedMs, hour);
  EXPECT_EQ(statisticsOf({{"period", "today"}}, at(fallBack, 12)).axis.starts.size(), 25u);
}

TEST_F(StatisticsTest, BucketSizesFollowTheDaysOfTheRange)
{
  useEntries({});
  struct Case {
    const char* to;
    BucketUnit unit;
    std::size_t buckets;
    Time firstStart;
  };
  // From Wednesday 4 March 2026; weeks start on Monday 2 March.
  const Case cases[] = {
      {"2026-03-05", BucketUnit::hour, 48, at({2026, 3, 4}, 0)},
      {"2026-03-06", BucketUnit::day, 3, at({2026, 3, 4}, 0)},
      {"2026-04-07", BucketUnit::day, 35, at({2026, 3, 4}, 0)},
      {"2026-04-08", BucketUnit::week, 6, at({2026, 3, 2}, 0)},
      {"2026-09-03", BucketUnit::week, 27, at({2026, 3, 2}, 0)},
      {"2026-09-04", BucketUnit::month, 7, at({2026, 3, 1}, 0)},
  };
  for (const Case& c : cases) {
    const Statistics statistics =
        statisticsOf({{"period", "custom"}, {"from", "2026-03-04"}, {"to", c.to}}, at(wednesday, 9));
    EXPECT_EQ(statistics.axis.unit, c.unit) << c.to;
    EXPECT_EQ(statistics.axis.starts.size(), c.buckets) << c.to;
    EXPECT_EQ(statistics.axis.starts.front(), c.firstStart) << c.to;
    EXPECT_EQ(statistics.buckets.size(), c.buckets) << c.to;
  }
  const Statistics century =
      statisticsOf({{"period", "custom"}, {"from", "1900-01-01"}, {"to", "2026-06-17"}}, at(wednesday, 9));
  EXPECT_EQ(century.axis.unit, BucketUnit::month);
  // A span of more than a century is capped at maxTrendBuckets monthly buckets.
  EXPECT_EQ(century.axis.starts.size(), maxTrendBuckets);
}

TEST_F(StatisticsTest, AllRunsFromTheEarliestRecordUpToNow)
{
  // The earliest record is the invoice on Tuesday 3 February, so weekly buckets start on Monday 2
  // February.
  useEntries({entry("a", at({2026, 5, 20}, 10), hour)}, {invoice("i", at({2026, 2, 3}, 9), 500)});
  const Statistics statistics = statisticsOf({{"period", "all"}}, at(wednesday, 9));
  EXPECT_EQ(statistics.axis.unit, BucketUnit::week);
  EXPECT_EQ(statistics.axis.starts.front(), at({2026, 2, 2}, 0));
  // The end is one ms past now, so now itself falls inside the last bucket.
  EXPECT_EQ(statistics.axis.end, at(wednesday, 9) + 1);
  Cents revenue = 0;
  Time tracked = 0;
  for (const TrendBucket& bucket : statistics.buckets) {
    revenue += bucket.revenue;
    tracked += bucket.trackedMs;
  }
  // The invoice's net of 500 appears as 50,000 cents across the buckets.
  EXPECT_EQ(revenue, 50'000);
  EXPECT_EQ(tracked, hour);

  useEntries({});
  const Statistics empty = statisticsOf({{"period", "all"}}, at(wednesday, 9));
  EXPECT_TRUE(empty.empty);
  // With no records, "all" falls back to hourly buckets from midnight of now's day.
  EXPECT_EQ(empty.axis.unit, BucketUnit::hour);
  EXPECT_EQ(empty.axis.starts.front(), at(wednesday, 0));
}

TEST_F(StatisticsTest, FiguresAndWarningsFollowTheFilters)
{
  const Time day = at({2026, 6, 16}, 9);
  useEntries({entry("web-open", day, 2 * hour),
              entry("web-invoiced", day, hour, {{"invoiced", true}, {"invoiceId", "i"}}),
              entry("web-private", day, hour / 2, {{"billable", false}}),
              entry("inhouse", day, hour, {{"projectId", "inhouse"}}),
              entry("free", day, 3 * hour, {{"projectId", "free"}}),
              entry("design", day, hour, {{"activityId", "design"}})},
             {invoice("i", day, 80), invoice("old", at({2026, 5, 2}, 9), 1'000),
              invoice("gone", day, 500, {{"status", "canceled"}}),
              invoice("none", day, 120, {{"customer", nullptr}, {"projectId", "inhouse"}})});

  const Statistics all = statisticsOf({{"period", "week"}}, at(wednesday, 9));
  // openMs counts every uninvoiced entry, including the non-billable half hour: 8.5 − 1 = 7.5 h.
  // invoicedNet sums i (80) and none (120) within the week; old lies in May and gone is canceled.
  EXPECT_EQ(all.figures, (StatisticsFigures{.trackedMs = 17 * hour / 2,
                                            .openMs = 15 * hour / 2,
                                            .invoicedMs = hour,
                                            .notBillableMs = hour / 2,
                                            .openValue = 30'000, // 3 h of web at 80, 1 h of inhouse at 60
                                            .invoicedNet = 20'000,
                                            .entries = 6}));
  EXPECT_EQ(all.warnings,
            (StatisticsWarnings{
                .withoutRate = 1, .withoutCustomer = 1, .openBillable = 2, .openBillableValue = 24'000}));

  const Statistics invoiced = statisticsOf({{"period", "week"}, {"status", "invoiced"}}, at(wednesday, 9));
  EXPECT_EQ(invoiced.figures.openMs, 0);
  EXPECT_EQ(invoiced.figures.openValue, 0);
  EXPECT_EQ(invoiced.figures.invoicedMs, hour);
  EXPECT_EQ(invoiced.figures.invoicedNet, 20'000);

  // customerId "none" selects records without a customer: the invoice "none" and the inhouse
  // entry.
  EXPECT_EQ(statisticsOf({{"period", "week"}, {"customerId", "none"}}, at(wednesday, 9)).figures.invoicedNet,
            12'000);
  EXPECT_EQ(statisticsOf({{"period", "week"}, {"customerId", "none"}}, at(wednesday, 9)).figures.entries, 1u);
  EXPECT_EQ(statisticsOf({{"period", "week"}, {"projectId", "free"}}, at(wednesday, 9)).figures.invoicedNet,
            0);
  EXPECT_EQ(statisticsOf({{"period", "week"}, {"activityId", "design"}}, at(wednesday, 9)).figures.entries,
            1u);
  // "none" excludes the one entry with an activity, leaving 5.
  EXPECT_EQ(statisticsOf({{"period", "week"}, {"activityId", "none"}}, at(wednesday, 9)).figures.entries, 5u);
  // June holds i and none but not old from 2 May.
  EXPECT_EQ(statisticsOf({{"period", "month"}}, at(wednesday, 9)).figures.invoicedNet, 20'000);
  // An unreadable from covers every non-canceled invoice: 80 + 1,000 + 120 = 1,200.00.
  EXPECT_EQ(statisticsOf({{"period", "custom"}, {"from", "no day"}}, at(wednesday, 9)).figures.invoicedNet,
            120'000);
}

TEST_F(StatisticsTest, TheTagFilterNarrowsEntriesButNotInvoices)
{
  const Time day = at({2026, 6, 16}, 9);
  useEntries({entry("tagged", day, hour), entry("plain", day, 2 * hour)}, {invoice("i", day, 80)});
  const Statistics tagged = statisticsOf(
      {{"period", "week"}}, at(wednesday, 9),
      EntryTagFilter(std::make_shared<ListedTags>(std::set<std::string, std::less<>>{"tagged"})));
  EXPECT_EQ(tagged.figures.trackedMs, hour);
  // The invoice is counted in full although the plain entry is excluded.
  EXPECT_EQ(tagged.figures.invoicedNet, 8'000);

  const Statistics none =
      statisticsOf({{"period", "week"}}, at(wednesday, 9),
                   EntryTagFilter(std::make_shared<ListedTags>(std::set<std::string, std::less<>>{})));
  EXPECT_EQ(none.figures.entries, 0u);
  // Zero entries pass the tag filter, yet the invoice keeps the statistics from being empty.
  EXPECT_FALSE(none.empty); // the invoice still counts
}

TEST_F(StatisticsTest, RankingsDropEmptyGroupsAndKeepTiesInOrder)
{
  const Time day = at({2026, 6, 16}, 9);
  useEntries({entry("inhouse", day, hour, {{"projectId", "inhouse"}}), entry("web", day, hour),
              entry("free", day, 2 * hour, {{"projectId", "free"}}),
              entry("zero", day, 0, {{"projectId", "free"}}),
              entry("invoiced", day, hour, {{"invoiced", true}, {"invoiceId", "x"}})});
  const Statistics statistics = statisticsOf({{"period", "week"}}, at(wednesday, 9));
  const auto& byTime = statistics.ranking(RankingId::projectsByTime);
  // The invoiced entry defaults to web, so web has 2 h; free has 2 h; inhouse has 1 h. "zero" adds
  // nothing and is dropped. The percents are shares of 5 h.
  ASSERT_EQ(byTime.size(), 3u);
  // "web" and "free" tie; "web" appeared first.
  EXPECT_EQ(byTime[0], (RankingRow{"web", "Website", 2 * hour, 40}));
  EXPECT_EQ(byTime[1], (RankingRow{"free", "Pro bono", 2 * hour, 40}));
  EXPECT_EQ(byTime[2], (RankingRow{"inhouse", "Inhouse", hour, 20}));
  const auto& byValue = statistics.ranking(RankingId::projectsByOpenValue);
  ASSERT_EQ(byValue.size(), 2u); // the project without a rate has no value
  // Only uninvoiced time is valued: 8,000 / 14,000 = 57.1 % shows as 57, and 6,000 gives 43.
  EXPECT_EQ(byValue[0], (RankingRow{"web", "Website", 8'000, 57}));
  EXPECT_EQ(byValue[1], (RankingRow{"inhouse", "Inhouse", 6'000, 43}));
  const auto& customers = statistics.ranking(RankingId::customersByTime);
  ASSERT_EQ(customers.size(), 2u);
  EXPECT_EQ(customers[0], (RankingRow{"acme", "ACME", 4 * hour, 80}));
  // Time without a customer is grouped under an empty id.
  EXPECT_EQ(customers[1], (RankingRow{"", "No customer", hour, 20}));
  // No invoices exist, so the revenue ranking has no rows.
  EXPECT_TRUE(statistics.ranking(RankingId::customersByRevenue).empty());
}

TEST_F(StatisticsTest, TheViewShowsFiveRowsUntilOpenedAndSaysWhatIsEmpty)
{
  const Time day = at({2026, 6, 16}, 9);
  std::vector<Json> entries;
  // The durations are 3, 2.5, 2, 1.5, 1 and 0.5 h, one entry per activity, adding up to 10.5 h; at
  // 80 per hour that is 840.00.
  for (int i = 0; i < 6; ++i)
    entries.push_back(entry("e" + std::to_string(i), day + i * hour, (6 - i) * hour / 2,
                            {{"activityId", "a" + std::to_string(i)}}));
  Json state = workspace(Json(entries));
  for (int i = 0; i < 6; ++i)
    state["activities"].push_back({{"id", "a" + std::to_string(i)}, {"name", "Task " + std::to_string(i)}});
  use(state);

  const auto rankingOf = [&](const Json& filter) {
    const Json view = statisticsView(store->state(), i18n, filter, at(wednesday, 9), {});
    for (const Json& ranking : view["rankings"])
      if (ranking["id"] == "activitiesByTime")
        return ranking;
    return Json();
  };
  const Json folded = rankingOf({{"period", "week"}});
  EXPECT_EQ(folded["title"], "Top activities by time");
  ASSERT_EQ(folded["rows"].size(), 5U);
  EXPECT_EQ(folded["rows"][0]["label"], "Task 0");
  EXPECT_EQ(folded["rows"][0]["value"], "3.00 h");
  EXPECT_EQ(folded["toggle"], Json({{"expanded", false}, {"label", "Show all (6)"}}));
  // Listing a ranking id under expanded shows all of its rows.
  const Json open = rankingOf({{"period", "week"}, {"expanded", Json::array({"activitiesByTime"})}});
  EXPECT_EQ(open["rows"].size(), 6U);
  EXPECT_EQ(open["toggle"], Json({{"expanded", true}, {"label", "Show less"}}));

  const Json view = statisticsView(store->state(), i18n, {{"period", "week"}}, at(wednesday, 9), {});
  EXPECT_EQ(view["emptyText"], nullptr);
  EXPECT_EQ(view["figures"][4], Json({{"id", "openValue"},
                                      {"label", "Open value (estimate)"},
                                      {"value", "€840.00"},
                                      {"hint", "estimated from hourly rates"}}));
  EXPECT_EQ(view["warnings"], Json::array({"6 billable entries open · €840.00"}));
  EXPECT_EQ(view["trend"]["legend"][0]["label"], "Open");
  const Json& bar = view["trend"]["bars"][1]; // Tuesday 16 June, the only day with time
  // The day shows its 10.50 h; the €0.00 matches invoiced segments of 0, because none of the
  // entries is invoiced.
  EXPECT_EQ(bar["tooltip"], "06/16 · 10.50 h · €0.00");
  EXPECT_EQ(bar["segments"],
            Json::parse(R"([{"kind":"invoiced","percent":0},{"kind":"open","percent":100}])"));

  const Json revenue = statisticsView(store->state(), i18n, {{"period", "week"}, {"trendMode", "revenue"}},
                                      at(wednesday, 9), {});
  // In revenue mode the trend has no bars, because no invoice exists.
  EXPECT_EQ(revenue["trend"]["bars"], Json::array());
  EXPECT_EQ(revenue["trend"]["emptyText"], "No data in the selected period.");
  EXPECT_EQ(revenue["rankings"][4]["emptyText"], "No invoiced revenue in this period.");

  use(workspace({}));
  // A workspace with no records gives the general empty text even when the filter is empty.
  EXPECT_EQ(statisticsView(store->state(), i18n, {}, at(wednesday, 9), {})["emptyText"],
            "Once time entries or invoices exist, the evaluation appears here.");
}

} // namespace
} // namespace tallyhour
