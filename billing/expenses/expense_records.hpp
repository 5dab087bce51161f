#pragma once

#include "billing/money/money.hpp"
#include "core/base/error.hpp"
#include "core/base/ids.hpp"
#include "core/json/json.hpp"
#include "core/model/model.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Out-of-pocket expenses: the records as the expenses plugin keeps them in its settings, read
// leniently from what is stored and refused strictly when the user adds one.
namespace tallyhour::expenses {

inline constexpr std::string_view errorInvalidAmount = "INVALID_AMOUNT";
inline constexpr std::string_view errorDescriptionRequired = "DESCRIPTION_REQUIRED";
inline constexpr std::string_view errorDescriptionTooLong = "DESCRIPTION_TOO_LONG";

inline constexpr std::size_t descriptionLimit = 200;       // characters
inline constexpr Cents amountBound = 100'000'000'000;      // unit amounts stay below 10^9
inline constexpr std::int64_t quantityLimit = 100'000'000; // quantities up to 10^6, in hundredths
inline constexpr std::int64_t oneQuantity = 100;

struct Expense {
  std::string id;
  Time date = 0;
  std::optional<std::string> projectId; // none: a general expense
  std::string description;
  Cents amount = 0;                    // the unit amount
  std::int64_t quantity = oneQuantity; // in hundredths, positive
  bool refundable = true;
  Time createdAt = 0;

  // amount × quantity, rounded to cents.
  WideCents line() const { return timesHundredths(amount, quantity); }
  bool operator==(const Expense&) const = default;
};

// A unit amount as stored or typed: a JSON number, or a text with every blank removed and its first
// comma taken as the decimal point, read whole as a plain decimal and rounded to cents. Nothing for
// anything else or for amounts of 10^9 and more either way.
std::optional<Cents> readAmount(const Json& value);
// A quantity read like an amount, in hundredths; nothing unless it is positive once rounded and at
// most 10^6.
std::optional<std::int64_t> readQuantity(const Json& value);
// An expense date: a number of ms, "YYYY-MM-DD" for local midnight of that day, or a full
// UTC timestamp ("2026-03-01T09:30:00.000Z"); nothing for anything else.
std::optional<Time> readDate(const Json& value);

// The stored list read record by record: what is not an object or has no readable amount is left
// out, a missing or repeated id, an unreadable date or creation time is made anew (`now`), the rest
// is cleaned up. `changed` tells whether `toJson` of the list differs from what is stored, so that
// the caller stores what was made anew once and a record keeps the id it was shown with.
struct ReadExpenses {
  std::vector<Expense> expenses;
  bool changed = false;
};
ReadExpenses readExpenses(const Json& stored, Time now, IdGenerator& ids);
Json toJson(const Expense& expense);
Json toJson(std::span<const Expense> expenses);

// What the user enters for a new expense.
struct ExpenseFields {
  Json date;
  std::optional<std::string> projectId;
  std::string description;
  Json amount;
  Json quantity;
  bool refundable = true;
};

// A new expense from the fields, with a fresh id and `createdAt` = now. Refused with
// INVALID_AMOUNT unless the amount reads as above 0, DESCRIPTION_REQUIRED when the trimmed
// description is empty, DESCRIPTION_TOO_LONG beyond 200 characters; the error's message is empty,
// the caller names the field.
[[nodiscard]] Result<Expense> makeExpense(const ExpenseFields& fields, Time now, IdGenerator& ids);
// The list without the expense of that id; false when there was none.
bool removeExpense(std::vector<Expense>& expenses, std::string_view id);
// The sum of the line amounts.
WideCents totalOf(std::span<const Expense> expenses);
WideCents totalOf(std::span<const Expense* const> expenses);
// The refundable expenses of a project.
std::vector<Expense> refundableOf(std::span<const Expense> expenses, std::string_view projectId);

} // namespace tallyhour::expenses
