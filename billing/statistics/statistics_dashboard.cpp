/*
 * Computes the statistics window's numbers and builds its JSON view model from them. A
 * StatisticsPass reads every time entry and then every invoice once. An entry that passes the tag
 * filter marks the result non-empty; if it also falls in the period and passes the choices, it
 * adds to the figures, the warnings, the per-key ranking tallies and the trend points, while
 * invoices add net revenue. finish() then prices open time per project, ranks the tallies and
 * spreads the collected points over a trend axis, whose range is known only after every record has
 * been seen. statisticsView reads the page's filter, runs the pass and renders figures, warnings,
 * trend bars and rankings with localized texts.
 */
#include "billing/statistics/statistics_dashboard.hpp"

#include "billing/statistics/revenue_overview.hpp"
#include "billing/statistics/statistics_rows.hpp"
#include "core/base/durations.hpp"
#include "core/base/enum_names.hpp"
#include "core/calendar/local_date.hpp"
#include "core/i18n/format.hpp"

#include <algorithm>
#include <limits>

namespace tallyhour {
namespace {

// The names follow the order of RankingId's enumerators. name(id) returns them, and rankingJson
// uses them as the ranking's id, as its key in the filter's expanded set and inside its text keys.
constexpr auto rankingNames = enumNames<RankingId>("projectsByTime", "projectsByOpenValue", "customersByTime",
                                                   "activitiesByTime", "customersByRevenue");

// A counted entry's place on the trend, kept until the axis is known.
struct TrendPoint {
  Time start;
  Time durationMs;
  bool invoiced;
};

// The open billable time of one project in the counted entries, priced at its rate once.
struct ProjectOpenTime {
  Time ms = 0;
  // The rate and billingSetUp are stored when the project's first open billable entry is counted;
  // later entries only add to ms. Both come from the project, so they are the same for each of its
  // entries.
  double rate = 0;
  bool billingSetUp = false;
};

// "all" passes every record, and "none" passes only records without the link (id is null). Any
// other value must equal the id, so a chosen customer rejects entries that have no customer.
bool passesChoice(const std::string& chosen, const std::string* id)
{
  if (chosen == "all")
    return true;
  if (chosen == "none")
    return id == nullptr;
  return id && *id == chosen;
}

// `all` passes any entry. `invoiced` passes only invoiced entries, and any other status passes
// only entries that are not invoiced, because its comparison yields false.
bool passesStatus(EntryStatus status, bool invoiced)
{
  return status == EntryStatus::all || (status == EntryStatus::invoiced) == invoiced;
}

// Totals are summed in WideCents and then saturated to plus or minus centsLimit before they are
// stored as Cents, so a huge sum caps instead of overflowing.
Cents clampedCents(WideCents sum)
{
  return static_cast<Cents>(std::clamp<WideCents>(sum, -centsLimit, centsLimit));
}

// Holds the running totals of one computation. run() moves result_ out, so each object serves a
// single run, which is how computeStatistics uses it. The state, i18n and filter references must
// outlive the pass.
class StatisticsPass {
public:
  // range_ is derived once from the filter and now; nullopt means the period has no limit.
  StatisticsPass(const WorkspaceState& state, const I18n& i18n, const StatisticsFilter& filter, Time now)
      : state_(state), lookup_(state), i18n_(i18n), names_(i18n), filter_(filter), now_(now),
        range_(statisticsRange(filter, now))
  {
  }

  // Entries and invoices come before finish(), because finish needs earliest_ from both to size
  // the trend axis and needs every open entry before it prices projects.
  Statistics run()
  {
    for (const TimeEntry& entry : state_.entries)
      countEntry(entry);
    for (const Json& invoice : state_.invoices)
      countInvoice(invoice);
    finish();
    return std::move(result_);
  }

private:
  // Without a range every instant counts.
  bool inRange(Time instant) const { return !range_ || range_->contains(instant); }

  void countEntry(const TimeEntry& entry)
  {
    if (!filter_.entries.tags.matches(entry))
      return;
    // This is cleared before the period and choice checks, so an entry that matches the tags but
    // lies outside the period still suppresses the window's empty text.
    result_.empty = false;
    // earliest_ takes only positive starts, and it takes them before the range check. It fixes the
    // start of the trend for an unlimited period.
    if (entry.startTime > 0)
      earliest_ = std::min(earliest_, entry.startTime);
    const TimesheetFilter& chosen = filter_.entries;
    // The project choice compares ids directly. The customer and activity choices go through
    // passesChoice because they also accept "none".
    if (!inRange(entry.startTime) || (chosen.projectId != "all" && entry.projectId != chosen.projectId) ||
        !passesStatus(chosen.status, entry.invoiced))
      return;
    const Project* project = lookup_.project(entry.projectId);
    const Customer* customer = lookup_.customerOf(project);
    if (!passesChoice(chosen.customerId, customer ? &customer->id : nullptr))
      return;
    const Activity* activity = lookup_.activityOf(entry.activityId, entry.projectId);
    if (!passesChoice(chosen.activityId, activity ? &activity->id : nullptr))
      return;

    StatisticsFigures& figures = result_.figures;
    ++figures.entries;
    figures.trackedMs += entry.durationMs;
    (entry.invoiced ? figures.invoicedMs : figures.openMs) += entry.durationMs;
    figures.notBillableMs += entry.billable ? 0 : entry.durationMs;
    // The point is kept raw because the trend axis is only built in finish().
    points_.push_back({entry.startTime, entry.durationMs, entry.invoiced});

    // The label lambda runs only the first time a key appears, so the name lookup happens once per
    // group.
    tally(RankingId::projectsByTime)
        .add(
            entry.projectId, [&] { return names_.project(project); }, entry.durationMs);
    // Entries without a customer share the empty key and form one group labeled with the
    // no-customer text.
    const std::string_view customerKey = customer ? std::string_view(customer->id) : std::string_view();
    tally(RankingId::customersByTime)
        .add(
            customerKey, [&] { return customerName(customer); }, entry.durationMs);
    const std::string_view activityKey = activity ? std::string_view(activity->id) : std::string_view();
    tally(RankingId::activitiesByTime)
        .add(
            activityKey, [&] { return names_.activity(activity); }, entry.durationMs);

    // Non-billable entries stop here. They count in the figures, the trend and the time rankings,
    // but not in the warnings or the open value.
    if (!entry.billable)
      return;
    const double rate = projectHourlyRate(project);
    // The two counts below include every billable entry, invoiced or not.
    result_.warnings.withoutRate += rate > 0 ? 0 : 1;
    result_.warnings.withoutCustomer += customer ? 0 : 1;
    if (entry.invoiced)
      return;
    // An open billable entry counts toward openBillable only when its project has a positive rate
    // and a customer.
    const bool setUp = rate > 0 && customer;
    result_.warnings.openBillable += setUp ? 1 : 0;
    auto open = openTime_.find(entry.projectId);
    if (open == openTime_.end())
      open = openTime_.emplace(entry.projectId, ProjectOpenTime{0, rate, setUp}).first;
    open->second.ms += entry.durationMs;
    // Here the tally sums milliseconds. finish() replaces each row's value with the project's
    // priced cents before ranking.
    tally(RankingId::projectsByOpenValue)
        .add(
            entry.projectId, [&] { return names_.project(project); }, entry.durationMs);
  }

  void countInvoice(const Json& invoice)
  {
    // Canceled invoices and those without a positive issue date are skipped entirely; they do not
    // even clear `empty`.
    const auto issued = countedIssueDate(invoice);
    if (!issued)
      return;
    result_.empty = false;
    // As with entries, earliest_ is taken before the range check.
    earliest_ = std::min(earliest_, *issued);
    if (!inRange(*issued))
      return;
    const InvoiceRow row = invoiceRow(i18n_, invoice);
    const TimesheetFilter& chosen = filter_.entries;
    // An invoice has no activity or status, so only the project and customer choices apply, read
    // from the invoice's stored copy.
    if ((chosen.projectId != "all" && row.projectId != chosen.projectId) ||
        !passesChoice(chosen.customerId, row.customerId ? &*row.customerId : nullptr))
      return;
    result_.figures.invoicedNet = clampedCents(WideCents{result_.figures.invoicedNet} + row.netTotal);
    revenuePoints_.emplace_back(*issued, row.netTotal);
    // Invoices without a customer id share the empty key under the no-customer label. An invoice
    // with an id but no stored name gets an empty label.
    tally(RankingId::customersByRevenue)
        .add(
            row.customerId.value_or(""),
            [&] { return row.customerId ? row.customerName.value_or("") : i18n_.t("timesheet.noCustomer"); },
            row.netTotal);
  }

  void finish()
  {
    // Open time is priced per project, once for all its entries.
    WideCents openValue = 0;
    WideCents setUpValue = 0;
    // at() cannot miss, because each key of this tally was put into openTime_ in the same step of
    // countEntry.
    for (RankingRow& row : tally(RankingId::projectsByOpenValue).rows()) {
      const ProjectOpenTime& open = openTime_.at(row.key);
      // A project without a rate, or one whose amount cannot be computed, is valued 0 and so drops
      // out when ranked() keeps only positive values.
      const Cents value = open.rate > 0 ? timeAmount(open.ms, open.rate).value_or(0) : 0;
      row.value = value;
      openValue += value;
      // setUpValue covers only projects with both a rate and a customer, matching the openBillable
      // count.
      setUpValue += open.billingSetUp ? value : 0;
    }
    result_.figures.openValue = clampedCents(openValue);
    result_.warnings.openBillableValue = clampedCents(setUpValue);
    // Rankings are stored at their enum index, in the same order as tallies_.
    for (const RankingId id : rankingIds)
      result_.rankings[static_cast<std::size_t>(id)] = tallies_[static_cast<std::size_t>(id)].ranked();

    // The axis is built only now, because for an unlimited period trendRange depends on earliest_.
    // Buckets get one slot per axis start.
    result_.axis = trendAxis(trendRange());
    result_.buckets.assign(result_.axis.starts.size(), TrendBucket{});
    for (const TrendPoint& point : points_)
      if (const auto bucket = result_.axis.bucketOf(point.start)) {
        result_.buckets[*bucket].trackedMs += point.durationMs;
        // Open time here is any time not yet invoiced, non-billable time included, the same as
        // figures.openMs.
        result_.buckets[*bucket].openMs += point.invoiced ? 0 : point.durationMs;
      }
    // Revenue per bucket is summed with the same saturation as the invoiced total.
    for (const auto& [issued, net] : revenuePoints_)
      if (const auto bucket = result_.axis.bucketOf(issued))
        result_.buckets[*bucket].revenue = clampedCents(WideCents{result_.buckets[*bucket].revenue} + net);
  }

  // The period's range; for everything, from the earliest entry or invoice (else today's midnight)
  // up to now.
  TimeRange trendRange() const
  {
    if (range_)
      return *range_;
    // The max sentinel means nothing had a positive date, so the trend covers today only.
    const Time start =
        earliest_ != std::numeric_limits<Time>::max() ? earliest_ : localMidnight(localDateOf(now_));
    // The end is exclusive, so now + 1 keeps the instant `now` inside the range.
    return {start, now_ + 1};
  }

  // Indexed by the enum's value, matching rankingIds and Statistics::rankings.
  RankingTally& tally(RankingId id) { return tallies_[static_cast<std::size_t>(id)]; }

  std::string customerName(const Customer* customer) const
  {
    return customer ? customer->name : i18n_.t("timesheet.noCustomer");
  }

  const WorkspaceState& state_;
  const RecordLookup lookup_;
  const I18n& i18n_;
  const RowNames names_;
  const StatisticsFilter& filter_;
  const Time now_;
  const std::optional<TimeRange> range_;
  Time earliest_ = std::numeric_limits<Time>::max();
  std::vector<TrendPoint> points_;
  std::vector<std::pair<Time, Cents>> revenuePoints_;
  TextMap<ProjectOpenTime> openTime_;
  std::array<RankingTally, rankingIds.size()> tallies_;
  Statistics result_;
};

// The texts of the view.

struct ViewTexts {
  const I18n& i18n;
  Currency currency;

  std::string hours(Time ms) const { return formatHours(i18n.language(), ms) + " h"; }
  // Takes WideCents so that ranking values, which are summed wider than Cents, format without
  // narrowing.
  std::string money(WideCents cents) const
  {
    return formatMoneyDecimal(i18n.language(), centsText(cents), currency);
  }
};

// hint stays null for figures without an explanatory text.
Json figure(std::string_view id, std::string label, std::string value, Json hint = nullptr)
{
  return Json{
      {"id", id}, {"label", std::move(label)}, {"value", std::move(value)}, {"hint", std::move(hint)}};
}

// Seven figures in a fixed order; only the two money figures carry a hint.
Json figuresJson(const StatisticsFigures& figures, const ViewTexts& texts)
{
  const I18n& i18n = texts.i18n;
  return Json::array(
      {figure("tracked", i18n.t("statistics.figures.tracked"), texts.hours(figures.trackedMs)),
       figure("open", i18n.t("statistics.figures.open"), texts.hours(figures.openMs)),
       figure("invoiced", i18n.t("statistics.figures.invoiced"), texts.hours(figures.invoicedMs)),
       figure("notBillable", i18n.t("statistics.figures.notBillable"), texts.hours(figures.notBillableMs)),
       figure("openValue", i18n.t("statistics.figures.openValue"), texts.money(figures.openValue),
              i18n.t("statistics.figures.openValueHint")),
       figure("invoicedNet", i18n.t("statistics.figures.invoicedNet"), texts.money(figures.invoicedNet),
              i18n.t("statistics.figures.invoicedNetHint")),
       figure("entries", i18n.t("statistics.figures.entries"), std::to_string(figures.entries))});
}

// A warning is listed only when its count is positive, so the array is empty when nothing needs
// attention.
Json warningsJson(const StatisticsWarnings& warnings, const ViewTexts& texts)
{
  const I18n& i18n = texts.i18n;
  Json list = Json::array();
  if (warnings.withoutRate > 0)
    list.push_back(
        i18n.t("statistics.warnings.withoutRate", {{"count", std::to_string(warnings.withoutRate)}}));
  if (warnings.withoutCustomer > 0)
    list.push_back(
        i18n.t("statistics.warnings.withoutCustomer", {{"count", std::to_string(warnings.withoutCustomer)}}));
  if (warnings.openBillable > 0)
    list.push_back(
        i18n.t("statistics.warnings.openBillable", {{"count", std::to_string(warnings.openBillable)},
                                                    {"value", texts.money(warnings.openBillableValue)}}));
  return list;
}

Json trendJson(const Statistics& statistics, TrendMode mode, const ViewTexts& texts)
{
  const I18n& i18n = texts.i18n;
  // The largest value of the active mode scales every bar, so that bucket reaches 100 percent. If
  // every bucket is 0 or below, or there are no buckets, no bars are built and emptyText is set.
  WideCents largest = 0;
  for (const TrendBucket& bucket : statistics.buckets)
    largest = std::max<WideCents>(largest, mode == TrendMode::time ? bucket.trackedMs : bucket.revenue);
  Json bars = Json::array();
  for (std::size_t at = 0; largest > 0 && at < statistics.buckets.size(); ++at) {
    const TrendBucket& bucket = statistics.buckets[at];
    std::string label = bucketLabel(i18n.language(), statistics.axis.unit, statistics.axis.starts[at]);
    // The tooltip shows both hours and revenue whatever the mode.
    std::string tooltip = label + " · " + texts.hours(bucket.trackedMs) + " · " + texts.money(bucket.revenue);
    Json segments = Json::array();
    if (mode == TrendMode::time) {
      const std::int64_t height = wholePercent(bucket.trackedMs, largest);
      // Invoiced time is tracked minus open. The open segment is the rounded height minus the
      // rounded invoiced part, so the two segments always add up exactly to the bar's height.
      const std::int64_t invoiced = wholePercent(bucket.trackedMs - bucket.openMs, largest);
      segments.push_back({{"kind", "invoiced"}, {"percent", invoiced}});
      segments.push_back({{"kind", "open"}, {"percent", height - invoiced}});
    } else {
      segments.push_back({{"kind", "revenue"}, {"percent", wholePercent(bucket.revenue, largest)}});
    }
    bars.push_back(
        {{"label", std::move(label)}, {"tooltip", std::move(tooltip)}, {"segments", std::move(segments)}});
  }
  Json legend = Json::array();
  // Only time mode has two segment kinds and so needs a legend.
  if (mode == TrendMode::time)
    legend = Json::array({{{"kind", "open"}, {"label", i18n.t("statistics.trend.open")}},
                          {{"kind", "invoiced"}, {"label", i18n.t("statistics.trend.invoiced")}}});
  Json modes = Json::array();
  // Both modes are always offered; the active one is named in "mode".
  for (const TrendMode each : {TrendMode::time, TrendMode::revenue})
    modes.push_back(
        {{"value", name(each)}, {"label", i18n.t("statistics.trend." + std::string(name(each)))}});
  return Json{{"mode", name(mode)},
              {"modes", std::move(modes)},
              {"title", i18n.t("statistics.trend." + std::string(name(mode)))},
              {"unit", name(statistics.axis.unit)},
              {"bars", std::move(bars)},
              {"legend", std::move(legend)},
              {"emptyText", largest > 0 ? Json(nullptr) : Json(i18n.t("statistics.trend.empty"))}};
}

Json rankingJson(const WorkspaceState& state, RankingId id, const std::vector<RankingRow>& rows,
                 const StatisticsFilter& filter, const ViewTexts& texts)
{
  const I18n& i18n = texts.i18n;
  const std::string key(name(id));
  // Money rankings hold cents and format as currency; the others hold milliseconds and format as
  // hours.
  const bool money = id == RankingId::projectsByOpenValue || id == RankingId::customersByRevenue;
  const bool customers = id == RankingId::customersByTime || id == RankingId::customersByRevenue;
  const bool expanded = filter.expanded.contains(key);
  const RecordLookup lookup(state);
  Json list = Json::array();
  // Only the first rankingRowsShown rows are sent unless the user expanded this ranking.
  for (std::size_t at = 0; at < rows.size() && (expanded || at < rankingRowsShown); ++at) {
    const RankingRow& row = rows[at];
    // customerId is set only when the key names a customer that exists in the state, so the page
    // can link it. The empty key and ids of customers no longer present (for example, from an
    // invoice's copy) give null.
    const bool linked = customers && !row.key.empty() && lookup.customer(row.key);
    list.push_back({{"key", row.key},
                    {"label", row.label},
                    {"value", money ? texts.money(row.value) : texts.hours(static_cast<Time>(row.value))},
                    {"percent", row.percent},
                    {"customerId", linked ? Json(row.key) : Json(nullptr)}});
  }
  Json toggle = nullptr;
  // The toggle appears only when some rows would be hidden; its "show all" label carries the full
  // row count.
  if (rows.size() > rankingRowsShown)
    toggle = {{"expanded", expanded},
              {"label",
               expanded ? i18n.t("statistics.rankings.showLess")
                        : i18n.t("statistics.rankings.showAll", {{"count", std::to_string(rows.size())}})}};
  return Json{
      {"id", key},
      {"title", i18n.t("statistics.rankings." + key)},
      {"rows", std::move(list)},
      {"toggle", std::move(toggle)},
      {"emptyText", rows.empty() ? Json(i18n.t("statistics.rankings." + key + "Empty")) : Json(nullptr)}};
}

} // namespace

std::string_view name(RankingId id)
{
  return rankingNames(id);
}

Statistics computeStatistics(const WorkspaceState& state, const I18n& i18n, const StatisticsFilter& filter,
                             Time now)
{
  // A fresh pass per call; nothing is cached between calls.
  return StatisticsPass(state, i18n, filter, now).run();
}

Json statisticsView(const WorkspaceState& state, const I18n& i18n, const Json& filter, Time now,
                    const EntryTagFilter& tags)
{
  const RecordLookup lookup(state);
  StatisticsFilter applied = readStatisticsFilter(lookup, filter, now);
  // The global tag filter is set after reading, replacing whatever the page's filter produced.
  applied.entries.tags = tags;
  // The filter bar shows the filter as applied, after unknown choices have fallen back.
  Json view{{"filterBar", statisticsFilterView(lookup, i18n, applied, now)}};
  const Statistics statistics = computeStatistics(state, i18n, applied, now);
  const ViewTexts texts{i18n, state.company.currency};
  view["emptyText"] = statistics.empty ? Json(i18n.t("statistics.empty")) : Json(nullptr);
  view["figures"] = figuresJson(statistics.figures, texts);
  view["warnings"] = warningsJson(statistics.warnings, texts);
  view["trend"] = trendJson(statistics, applied.mode, texts);
  Json rankings = Json::array();
  for (const RankingId id : rankingIds)
    rankings.push_back(rankingJson(state, id, statistics.ranking(id), applied, texts));
  view["rankings"] = std::move(rankings);
  return view;
}

} // namespace tallyhour
