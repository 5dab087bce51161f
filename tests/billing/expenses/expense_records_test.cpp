/*
 * Checks the expense model's readers and arithmetic. readAmount, readQuantity and readDate turn
 * loose Json into cents, hundredths of a unit and millisecond times, or into nothing.
 * Expense::line and totalOf multiply and sum in a wider type, and readExpenses, toJson,
 * makeExpense, removeExpense and refundableOf keep a stored list. readExpenses is given a time and
 * an IdGenerator driven by a fixed clock, so generated ids and filled-in dates are predictable.
 * Its changed flag is checked to match exactly whether toJson of the result differs from the
 * input.
 */
#include "billing/expenses/expense_records.hpp"

#include "core/calendar/local_date.hpp"
#include "fixed_clock.hpp"

#include <gtest/gtest.h>

namespace tallyhour::expenses {
namespace {

using tallyhour::testing::FixedClock;

// The reading time passed to readExpenses and makeExpense. A record with no createdAt or an
// unreadable date takes this value, and generated ids start with "expense-" followed by these
// digits.
constexpr Time expenseNow = 1'767'225'600'000;

// Amounts are read from their decimal text, not from a binary double: "1,005" and Json(1.005) both
// round half up to 101 cents, although the double nearest 1.005 lies just below it. A comma or a
// dot is the decimal mark, blanks anywhere are dropped and a minus is kept. Thousand marks,
// currency signs, hex, exponents, inf, null and bool yield nothing.
TEST(ExpenseMoney, ReadsAmountsWholeAsPlainDecimals)
{
  struct Case {
    Json value;
    std::optional<Cents> cents;
  };
  // 999999999.99 is the largest accepted amount; one cent more is refused, whether given as text
  // or as a number.
  const Case cases[] = {
      {"12,90", 1290},
      {" 1 2 ,9 ", 1290},
      {"1,005", 101},
      {"8,075", 808},
      {"0.35", 35},
      {Json(12.9), 1290},
      {Json(1.005), 101},
      {Json(7), 700},
      {"-1", -100},
      {"0", 0},
      {"999999999.99", 99'999'999'999},
      {"1000000000", std::nullopt},
      {Json(1e9), std::nullopt},
      {"1.234,56", std::nullopt},
      {"12,90 €", std::nullopt},
      {"abc", std::nullopt},
      {"0x10", std::nullopt},
      {"inf", std::nullopt},
      {"1e3", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"--1", std::nullopt},
      {Json(nullptr), std::nullopt},
      {Json(true), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(readAmount(c.value), c.cents) << c.value.dump();
}

// Quantities are kept in hundredths and must be positive after rounding. "0,005" rounds up to 1,
// while "0,004" rounds to 0 and is refused like zero and negatives. The largest is 1000000, that
// is 100'000'000 hundredths.
TEST(ExpenseMoney, ReadsQuantitiesAsPositiveHundredthsElseNothing)
{
  struct Case {
    Json value;
    std::optional<std::int64_t> hundredths;
  };
  const Case cases[] = {
      {"3", 300},
      {"1,5", 150},
      {Json(0.5), 50},
      {"0,005", 1},
      {"0", std::nullopt},
      {"x", std::nullopt},
      {"0,004", std::nullopt},
      {"-2", std::nullopt},
      {"1000000", 100'000'000},
      {"1000000.01", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(readQuantity(c.value), c.hundredths) << c.value.dump();
}

// A line is amount × quantity ÷ 100, rounded half up to a cent. For example, 35 × 150 = 5250 gives
// 52.5 and so 53, and 1 × 50 gives 0.5 and so 1. The last case multiplies to about 1e19 before the
// division, beyond std::int64_t's maximum of about 9.2e18, which is why lines are WideCents.
TEST(ExpenseMoney, LinesRoundToCentsAndTotalsSumTheLines)
{
  struct Case {
    Cents amount;
    std::int64_t quantity;
    WideCents line;
  };
  const Case cases[] = {{1290, 300, 3870},
                        {35, 150, 53},
                        {1, 50, 1},
                        {99'999'999'999, 100'000'000, WideCents{99'999'999'999} * 1'000'000}};
  for (const auto& c : cases) {
    const Expense expense{.amount = c.amount, .quantity = c.quantity};
    EXPECT_TRUE(expense.line() == c.line) << c.amount << " × " << c.quantity;
  }
  // The total sums the already rounded lines: three half cents each round to 1, giving 0.03, where
  // summing first would give 0.015.
  const std::vector<Expense> halves(3, Expense{.amount = 1, .quantity = 50});
  EXPECT_EQ(centsText(totalOf(halves)), "0.03");
  // Twenty of the largest lines, 99'999'999'999'000'000 cents each, total
  // 1'999'999'999'980'000'000 cents; centsText writes them without grouping.
  const std::vector<Expense> large(20, Expense{.amount = 99'999'999'999, .quantity = 100'000'000});
  EXPECT_EQ(centsText(totalOf(large)), "19999999999800000.00");
}

// A number is taken as milliseconds, a bare day as local midnight and a timestamp ending in Z as
// that instant. Impossible days, words, null, out-of-range numbers and objects give nothing.
TEST(ExpenseDates, ReadsNumbersDaysAndTimestamps)
{
  EXPECT_EQ(readDate(Json(1'700'000'000'000)), 1'700'000'000'000);
  EXPECT_EQ(readDate("2026-03-31"), localMidnight({2026, 3, 31}));
  EXPECT_EQ(readDate("2026-03-01T09:30:00.000Z"), 1'772'357'400'000);
  for (const auto& bad : {Json("2026-02-30"), Json("yesterday"), Json(nullptr), Json(1e300), Json::object()})
    EXPECT_EQ(readDate(bad), std::nullopt) << bad.dump();
}

// IdGenerator draws on the fixed clock, so the ids a test gets depend on expenseNow and on
// clock.advance.
class ExpenseRecords : public ::testing::Test {
protected:
  FixedClock clock{expenseNow};
  IdGenerator ids{clock};
};

// Record a shows the repairs: the description is trimmed, amount and quantity text are converted,
// the day becomes local midnight, and the text "no" for refundable is read as true. Record b keeps
// date 7 and false. Its empty projectId becomes nullopt, quantity 0 becomes one whole unit, the
// missing description becomes empty and the missing createdAt becomes the reading time. Records
// whose amount cannot be read, and entries that are not objects, are dropped.
TEST_F(ExpenseRecords, NormalisesStoredRecordsAndDropsUnreadableOnes)
{
  const Json stored = Json::parse(R"([
    {"id": "a", "date": "2026-02-03", "projectId": "p1", "description": "  Train  ", "amount": "12,90",
     "quantity": "3", "refundable": "no", "createdAt": 5},
    {"id": "b", "date": 7, "projectId": "", "amount": 4, "quantity": 0, "refundable": false},
    {"id": "c", "amount": "abc"},
    "not a record",
    {"id": "d", "amount": null}
  ])");
  const auto read = readExpenses(stored, expenseNow, ids);
  EXPECT_TRUE(read.changed);
  const auto& expenses = read.expenses;
  ASSERT_EQ(expenses.size(), 2U);
  EXPECT_EQ(expenses[0], (Expense{.id = "a",
                                  .date = localMidnight({2026, 2, 3}),
                                  .projectId = "p1",
                                  .description = "Train",
                                  .amount = 1290,
                                  .quantity = 300,
                                  .refundable = true,
                                  .createdAt = 5}));
  EXPECT_EQ(expenses[1], (Expense{.id = "b",
                                  .date = 7,
                                  .projectId = std::nullopt,
                                  .description = "",
                                  .amount = 400,
                                  .quantity = 100,
                                  .refundable = false,
                                  .createdAt = expenseNow}));
}

// Ids that are missing, blank or already used are replaced with generated ones, distinct from each
// other, and the unreadable date "soon" becomes the reading time. The repaired list written back
// differs from the input, but read again later it counts as unchanged.
TEST_F(ExpenseRecords, MakesMissingAndRepeatedIdsOnceSoTheStoredListKeepsThem)
{
  const Json stored = Json::parse(R"([{"amount": 1}, {"id": "x", "amount": 2}, {"id": "x", "amount": 3},
                                      {"id": " ", "amount": 4, "date": "soon"}])");
  const auto read = readExpenses(stored, expenseNow, ids);
  EXPECT_TRUE(read.changed);
  const auto& first = read.expenses;
  ASSERT_EQ(first.size(), 4U);
  EXPECT_TRUE(first[0].id.starts_with("expense-1767225600000-"));
  EXPECT_EQ(first[1].id, "x");
  EXPECT_NE(first[2].id, "x");
  EXPECT_NE(first[3].id, first[0].id);
  EXPECT_EQ(first[3].date, expenseNow);
  const Json repaired = toJson(first);
  EXPECT_NE(repaired, stored);

  // Moving the clock a minute on means any id or date made anew would differ, so equality with the
  // first reading shows that none was made anew.
  clock.advance(60'000);
  const auto reread = readExpenses(repaired, clock.now(), ids);
  EXPECT_FALSE(reread.changed);
  const auto& again = reread.expenses;
  EXPECT_EQ(again, first);
  EXPECT_EQ(toJson(again), repaired);

  auto list = again;
  // removeExpense reports whether an expense with that id was there; a second removal finds none
  // and returns false.
  EXPECT_TRUE(removeExpense(list, first[0].id));
  EXPECT_EQ(list.size(), 3U);
  EXPECT_FALSE(removeExpense(list, first[0].id));
}

// changed must be true exactly when toJson of the result differs from the stored array. Amounts
// and quantities already written as plain decimal numbers, in the written field order, count as
// unchanged. Text amounts, an amount needing rounding such as 12.904, a zero quantity, a blank
// project, untrimmed text, a day string, a text refundable, another field order or an extra field
// all count as changed.
TEST_F(ExpenseRecords, AListIsChangedExactlyWhenItIsNotStoredAsWritten)
{
  const Json written = Json::parse(R"({"id": "a", "date": 7, "projectId": null, "description": "Ticket",
                                       "amount": 12.9, "quantity": 1.5, "refundable": true, "createdAt": 5})");
  struct Case {
    const char* what;
    Json record;
    bool changed;
  };
  const auto with = [&](const char* field, const Json& value) {
    Json record = written;
    record[field] = value;
    return record;
  };
  // The same fields and values with date moved first count as changed, so the comparison and
  // toJson's output follow one fixed field order.
  Json reordered = Json::object();
  for (const auto* field :
       {"date", "id", "projectId", "description", "amount", "quantity", "refundable", "createdAt"})
    reordered[field] = written[field];
  Json extra = written;
  extra["note"] = "x";
  const Case cases[] = {
      {"as written", written, false},
      {"an amount as text", with("amount", "12,90"), true},
      {"an amount to round", with("amount", 12.904), true},
      {"a quantity of 0", with("quantity", 0), true},
      {"a blank project", with("projectId", ""), true},
      {"a description to trim", with("description", "Ticket "), true},
      {"a date as a day", with("date", "2026-01-01"), true},
      {"a text for refundable", with("refundable", "no"), true},
      {"another field order", reordered, true},
      {"a field more", extra, true},
  };
  for (const auto& c : cases) {
    const Json stored = Json::array({c.record});
    const auto read = readExpenses(stored, expenseNow, ids);
    EXPECT_EQ(read.changed, c.changed) << c.what;
    EXPECT_EQ(read.changed, toJson(read.expenses) != stored) << c.what;
  }
  // A dropped entry makes the list changed, and so does stored Json that is not an array.
  EXPECT_TRUE(readExpenses(Json::array({written, "x"}), expenseNow, ids).changed);
  EXPECT_TRUE(readExpenses(Json::object(), expenseNow, ids).changed);
}

// makeExpense refuses what readExpenses would repair. Zero, negative and unreadable amounts, and
// one rounding to 0 cents, give errorInvalidAmount. A blank description gives
// errorDescriptionRequired, and one over 200 characters gives errorDescriptionTooLong.
TEST_F(ExpenseRecords, AddRefusesBadAmountsAndDescriptions)
{
  struct Case {
    Json amount;
    std::string description;
    std::string_view code;
  };
  const Case cases[] = {
      {Json(0), "Ticket", errorInvalidAmount},
      {"-1", "Ticket", errorInvalidAmount},
      {"abc", "Ticket", errorInvalidAmount},
      {"1.234,56", "Ticket", errorInvalidAmount},
      {"0,004", "Ticket", errorInvalidAmount},
      {"12,90", "   ", errorDescriptionRequired},
      {"12,90", std::string(201, 'x'), errorDescriptionTooLong},
  };
  for (const auto& c : cases) {
    const auto made = makeExpense({.description = c.description, .amount = c.amount}, expenseNow, ids);
    ASSERT_FALSE(made) << c.amount.dump();
    EXPECT_EQ(made.error().code, c.code) << c.amount.dump();
  }
  // Each "ä" takes two bytes in UTF-8, so this description is 400 bytes but 200 characters; it is
  // accepted because the limit counts characters.
  std::string twoHundred;
  for (int i = 0; i < 200; ++i)
    twoHundred += "ä";
  EXPECT_TRUE(makeExpense({.description = twoHundred, .amount = "1"}, expenseNow, ids));
}

// Unlike the amount, an unreadable quantity is not an error: it falls back to oneQuantity.
TEST_F(ExpenseRecords, AddMakesAFreshRecord)
{
  const auto made = makeExpense({.date = "2026-01-05",
                                 .projectId = "p1",
                                 .description = " Material ",
                                 .amount = "12,90",
                                 .quantity = "x",
                                 .refundable = false},
                                expenseNow, ids);
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->id.starts_with("expense-"));
  EXPECT_EQ(made->date, localMidnight({2026, 1, 5}));
  EXPECT_EQ(made->description, "Material");
  EXPECT_EQ(made->quantity, oneQuantity);
  EXPECT_FALSE(made->refundable);
  EXPECT_EQ(made->createdAt, expenseNow);
}

// Only refundable expenses of p1 count: a and b, 1000 + 550 = 1550 cents, shown as 15.50. c is not
// refundable, d belongs to another project and e has no project.
TEST_F(ExpenseRecords, RefundableOfAProjectLeavesOutOthers)
{
  const std::vector<Expense> list = {
      {.id = "a", .projectId = "p1", .amount = 1000, .refundable = true},
      {.id = "b", .projectId = "p1", .amount = 550, .refundable = true},
      {.id = "c", .projectId = "p1", .amount = 700, .refundable = false},
      {.id = "d", .projectId = "p2", .amount = 900, .refundable = true},
      {.id = "e", .amount = 900, .refundable = true},
  };
  const auto found = refundableOf(list, "p1");
  ASSERT_EQ(found.size(), 2U);
  EXPECT_EQ(centsText(totalOf(found)), "15.50");
}

} // namespace
} // namespace tallyhour::expenses
