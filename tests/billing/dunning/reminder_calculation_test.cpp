/*
 * Tests the dunning arithmetic for one invoice. It covers days overdue counted in local calendar
 * days, the grace period, and interest and fees by level. It also covers the suggested next level,
 * the tax reserve on this year's payments, and the per-customer payment rating. The clock is fixed
 * at 30 Mar 2026, 10:00 in Berlin. `invoice` and `overdueBy` build records with a 14-day term.
 * `reminderFor` and `standingOf` take the invoice, a dunning record, settings and the current
 * time.
 */
#include "billing/dunning/dunning_view.hpp"
#include "billing/dunning/payment_behaviour.hpp"
#include "billing/dunning/reminder_calculation.hpp"

#include "test_environment.hpp"

#include <gtest/gtest.h>

#include <ctime>

namespace tallyhour::dunning {
namespace {

class ReminderCalculationTest : public ::testing::Test {
protected:
  // Net equals gross here. Both are in whole currency units, as the stored records keep them.
  static Json invoice(Time issued, double gross, std::int64_t term = 14)
  {
    return Json{
        {"id", "i1"},          {"number", "2026-001"}, {"issueDate", issued}, {"paymentTermDays", term},
        {"grossTotal", gross}, {"netTotal", gross},    {"status", "issued"}};
  }
  // An invoice that fell due `days` calendar days before `now`.
  Json overdueBy(std::int64_t days, double gross) const
  {
    // Issued `days` + 14 days before now with a 14-day term, so it falls due exactly `days` days
    // before now.
    return invoice(addLocalDays(now, static_cast<int>(-days - 14)), gross);
  }

  void SetUp() override
  {
    ::tzset();
    now = localInstant({2026, 3, 30}, 10, 0);
  }

  testing::ScopedEnv zone{"TZ", "Europe/Berlin"};
  Time now = 0;
};

TEST_F(ReminderCalculationTest, ChargesExactInterestFromLevelTwo)
{
  struct Case {
    std::int64_t days;
    double gross;
    double rate;
    int level;
    bool fee;
    WideCents interest;
    WideCents total;
  };
  // Interest = gross × rate × days / 365, rounded half up to cents. For 30 days: 100000 × 9 % ×
  // 30/365 = 739.7, which rounds to 740. The fee adds 4000. For 365 days: 50050 × 9 % = 4504.5,
  // which rounds to 4505. For 73 days: 2050 × 5 % × 73/365 = 20.5, which rounds to 21.
  const Case cases[] = {
      {30, 1000, 9, 2, false, 740, 100'740},   {30, 1000, 9, 2, true, 740, 104'740},
      {30, 1000, 9, 1, true, 0, 100'000},  // level 1: neither interest nor fee
      {1, 365, 9.5, 2, false, 10, 36'510}, // 9.5 cents, halves up
      {365, 500.5, 9, 3, false, 4505, 54'555}, {73, 20.5, 5, 2, false, 21, 2071}, // 20.5 cents
      {0, 1000, 9, 2, false, 0, 100'000},                                         // due today
  };
  for (const Case& c : cases) {
    DunningSettings settings;
    // 9.5 becomes 950 hundredths. Each rate here is exact in binary after × 100, so the cast loses
    // nothing.
    settings.interestRateHundredths = static_cast<std::int64_t>(c.rate * 100);
    settings.includeFlatFee = c.fee;
    const Reminder reminder = reminderFor(overdueBy(c.days, c.gross), {}, settings, now, c.level);
    EXPECT_EQ(reminder.daysOverdue, c.days) << c.days;
    EXPECT_EQ(reminder.interest, c.interest) << c.days << " " << c.gross;
    EXPECT_EQ(reminder.total, c.total) << c.days << " " << c.gross;
    EXPECT_EQ(reminder.chargeable, c.level >= 2);
  }
}

TEST_F(ReminderCalculationTest, CountsLocalCalendarDays)
{
  struct Case {
    Time issued;
    std::int64_t term;
    Time at;
    std::int64_t days;
  };
  const Case cases[] = {
      // Across the March clock change, at the same hour and earlier in the day.
      {localInstant({2026, 3, 1}, 10, 0), 14, localInstant({2026, 3, 30}, 10, 0), 15},
      {localInstant({2026, 3, 1}, 16, 45), 14, localInstant({2026, 3, 20}, 9, 0), 5},
      {localInstant({2026, 3, 1}, 0, 0), 14, localInstant({2026, 3, 15}, 23, 59), 0},
      {localInstant({2026, 3, 1}, 23, 59), 14, localInstant({2026, 3, 16}, 0, 0), 1},
      // Month ends and a leap day.
      {localInstant({2028, 2, 13}, 12, 0), 14, localInstant({2028, 3, 2}, 8, 0), 4},
      {localInstant({2026, 1, 31}, 12, 0), 30, localInstant({2026, 3, 3}, 8, 0), 1},
      {localInstant({2026, 10, 20}, 12, 0), 5, localInstant({2026, 10, 26}, 1, 0), 1},
      // Not yet due, and a term that is not a whole positive number.
      {localInstant({2026, 3, 1}, 10, 0), 14, localInstant({2026, 3, 10}, 10, 0), 0},
      {localInstant({2026, 3, 1}, 10, 0), -5, localInstant({2026, 3, 3}, 10, 0), 2},
  };
  for (const Case& c : cases) {
    const InvoiceStanding standing = standingOf(invoice(c.issued, 100, c.term), {}, {}, c.at);
    EXPECT_EQ(standing.daysOverdue, c.days) << c.issued << " " << c.at;
  }
  // Due 27 Feb 2028, four days later: 1,000.00 at 9 % gives 0.99.
  const Reminder leap = reminderFor(invoice(localInstant({2028, 2, 13}, 12, 0), 1000), {}, {},
                                    localInstant({2028, 3, 2}, 8, 0), 2);
  EXPECT_EQ(leap.interest, 99);
  EXPECT_EQ(leap.deadline, localInstant({2028, 3, 16}, 8, 0));
}

TEST_F(ReminderCalculationTest, GracePeriodDecidesOverdueButNotInterest)
{
  DunningSettings settings;
  settings.gracePeriodDays = 7;
  const Json due = invoice(localInstant({2026, 3, 1}, 10, 0), 1000);
  const Time at = localInstant({2026, 3, 20}, 10, 0);
  const InvoiceStanding standing = standingOf(due, {}, settings, at);
  EXPECT_EQ(standing.daysOverdue, 5);
  EXPECT_TRUE(standing.open);
  EXPECT_FALSE(standing.overdue);
  // The grace period hides the overdue flag for 5 days, but interest still runs from the due day:
  // 100000 × 9 % × 5/365 = 123.3, which rounds to 123.
  EXPECT_EQ(reminderFor(due, {}, settings, at, 2).interest, 123);

  // A paid or canceled invoice is not open. Without an issue date there is no due day and no
  // overdue days.
  EXPECT_FALSE(standingOf(due, {.paidDate = at}, settings, at).open);
  Json canceled = due;
  canceled["status"] = "canceled";
  EXPECT_FALSE(standingOf(canceled, {}, settings, at).open);
  Json undated = due;
  undated.erase("issueDate");
  EXPECT_FALSE(standingOf(undated, {}, settings, at).dueDay.has_value());
  EXPECT_EQ(standingOf(undated, {}, settings, at).daysOverdue, 0);
}

TEST_F(ReminderCalculationTest, SuggestsTheNextLevelUpToThree)
{
  // Each case gives the levels already sent and the level suggested next. The suggestion never
  // exceeds 3.
  const std::pair<std::vector<int>, int> cases[] = {{{}, 1}, {{1}, 2}, {{1, 2}, 3}, {{1, 2, 3}, 3}, {{3}, 3}};
  for (const auto& [levels, next] : cases) {
    DunningRecord record;
    for (const int level : levels)
      record.history.push_back({.level = level, .date = static_cast<Time>(record.history.size())});
    EXPECT_EQ(nextLevel(record), next);
    EXPECT_EQ(reminderFor(overdueBy(3, 100), record, {}, now).level, next);
  }
  // A requested level is clamped into 1 to 3.
  EXPECT_EQ(reminderFor(overdueBy(3, 100), {}, {}, now, 9).level, 3);
  EXPECT_EQ(reminderFor(overdueBy(3, 100), {}, {}, now, -1).level, 1);
}

TEST_F(ReminderCalculationTest, ReservesAShareOfThisYearsPayments)
{
  const auto paidInvoice = [](std::string id, double gross) {
    return Json{{"id", std::move(id)}, {"grossTotal", gross}, {"status", "issued"}};
  };
  InvoiceList invoices({paidInvoice("this", 10'000), paidInvoice("last", 5'000), paidInvoice("open", 700)});
  DunningRecords records;
  // 00:30 on 1 Jan 2026 falls in this year, and 23:30 on 31 Dec 2025 in the last. Only "this"
  // counts, giving 1,000,000 cents. The open invoice has no paid date.
  markPaid(records, "this", localInstant({2026, 1, 1}, 0, 30));
  markPaid(records, "last", localInstant({2025, 12, 31}, 23, 30));
  WorkspaceState state;
  state.invoices = invoices;
  const InvoiceBriefs briefs(invoices);
  const EntryIndex entries;
  const DunningSettings settings;
  const I18n i18n(Language::en);
  const WideCents paid =
      paidInYearOf(dunningItems({state, entries, briefs, settings, records, now, i18n}), now);
  EXPECT_EQ(paid, 1'000'000);
  // The default reserve is 30 %, so 1,000,000 cents gives 300,000.
  EXPECT_EQ(taxReserve(paid, settings), 300'000);
  DunningSettings tiny;
  tiny.reservePercentHundredths = 1;
  // A share of 1 hundredth of a percent: 12,345 × 0.0001 = 1.2345, which gives 1 cent.
  EXPECT_EQ(taxReserve(12'345, tiny), 1); // 1.2345 cents
}

TEST_F(ReminderCalculationTest, RatesCustomersByDelayOrLongestOverdue)
{
  struct Case {
    std::int64_t delayDays; // paid this many days after the due day; negative: early
    Rating rating;
  };
  // Average delays up to 3 days rate good, 4 to 14 watch, and 15 or more alert. Early payment
  // counts as zero days late.
  const Case cases[] = {
      {3, Rating::good}, {4, Rating::watch}, {14, Rating::watch}, {15, Rating::alert}, {-5, Rating::good}};
  for (const Case& c : cases) {
    WorkspaceState state;
    Json paid = invoice(localInstant({2026, 1, 1}, 12, 0), 100);
    paid["customer"] = {{"id", "c1"}, {"name", "Acme"}};
    state.invoices = InvoiceList({paid});
    DunningRecords records;
    // Due 15 Jan (1 Jan plus 14), so paying on 15 Jan + `delayDays` gives exactly that delay.
    markPaid(records, "i1", localInstant({2026, 1, 15 + static_cast<int>(c.delayDays)}, 9, 0));
    const auto rows = paymentBehaviour({state, EntryIndex(state.entries), InvoiceBriefs(state.invoices)},
                                       records, {}, now, I18n(Language::en));
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0].rating, c.rating) << c.delayDays;
    EXPECT_EQ(rows[0].averageDelayTenths, std::max<std::int64_t>(0, c.delayDays) * 10);
    EXPECT_EQ(rows[0].onTimePercent, c.delayDays <= 0 ? 100 : 0);
  }

  WorkspaceState state;
  // One invoice is 20 days overdue for customer c2. Another is due today and has no customer.
  Json open = overdueBy(20, 250);
  open["customer"] = {{"id", "c2"}, {"name", "Late Ltd"}};
  Json none = overdueBy(0, 80);
  none["id"] = "i2";
  state.invoices = InvoiceList({none, open});
  state.customers = CustomerList({Customer{.id = "c2", .name = "Late Ltd (current)"}});
  state.projects = ProjectList({Project{.id = "p", .hourlyRate = 80, .customerId = "c2"}});
  state.entries = EntryList({TimeEntry{.id = "e", .projectId = "p", .durationMs = 9'000'000}});
  const auto rows = paymentBehaviour({state, EntryIndex(state.entries), InvoiceBriefs(state.invoices)}, {},
                                     {}, now, I18n(Language::en));
  ASSERT_EQ(rows.size(), 2U);
  // The name comes from the current customer list, not the invoice copy.
  EXPECT_EQ(rows[0].name, "Late Ltd (current)"); // most overdue first
  EXPECT_EQ(rows[0].rating, Rating::alert);
  EXPECT_EQ(rows[0].longestOverdue, 20);
  // 9,000,000 ms is 2.5 h, or 250 hundredth hours. The project rate 80 gives the nominal 8,000
  // cents.
  EXPECT_EQ(rows[0].trackedHundredthHours, 250);
  EXPECT_EQ(rows[0].effectiveRate, 10'000); // 250.00 over 2.5 h
  EXPECT_EQ(rows[0].nominalRate, 8'000);
  // An invoice without a customer is grouped under the fallback name. It has no rating and no
  // effective rate.
  EXPECT_EQ(rows[1].name, "No customer");
  EXPECT_EQ(rows[1].rating, Rating::unrated);
  EXPECT_FALSE(rows[1].effectiveRate.has_value());
}

} // namespace
} // namespace tallyhour::dunning
