// Feeds arbitrary texts to the expense readers and arbitrary stored lists to the normalisation.
// Whatever arrives, an amount read is exact (its stored number and its decimal text read back as the
// same cents), a quantity is positive and bounded, a line is the product rounded half up, and a
// normalised list is read again unchanged with distinct ids.
#include "billing/expenses/expense_records.hpp"
#include "core/base/text.hpp"
#include "fixed_clock.hpp"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace tallyhour::expenses {
namespace {

void checkAmount(const Json& value)
{
  const auto cents = readAmount(value);
  if (!cents)
    return;
  if (*cents >= amountBound || *cents <= -amountBound)
    __builtin_trap();
  if (readAmount(Json(amountOf(*cents))) != cents || readAmount(Json(centsText(*cents))) != cents)
    __builtin_trap();
}

void checkQuantity(const Json& value, Cents amount)
{
  const auto quantity = readQuantity(value);
  if (!quantity)
    return;
  if (*quantity <= 0 || *quantity > quantityLimit || readQuantity(Json(amountOf(*quantity))) != quantity)
    __builtin_trap();
  // line × 100 lies within half a cent of amount × quantity, halves going up.
  const WideCents difference = timesHundredths(amount, *quantity) * 100 - WideCents{amount} * *quantity;
  if (difference < -49 || difference > 50)
    __builtin_trap();
}

void checkList(const Json& stored)
{
  tallyhour::testing::FixedClock clock;
  IdGenerator ids(clock);
  const auto read = readExpenses(stored, clock.now(), ids);
  const auto& first = read.expenses;
  const Json written = toJson(first);
  if (read.changed != (written != stored))
    __builtin_trap();
  std::set<std::string> distinct;
  for (const auto& expense : first)
    if (!distinct.insert(expense.id).second || expense.quantity <= 0 ||
        expense.description != trim(expense.description))
      __builtin_trap();
  clock.advance(1000);
  const auto again = readExpenses(written, clock.now(), ids);
  if (again.changed || again.expenses != first)
    __builtin_trap();
}

} // namespace
} // namespace tallyhour::expenses

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  using namespace tallyhour;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Texts arrive through JSON, so they are valid UTF-8; other bytes are no text.
  Json value;
  try {
    value = Json(text);
    static_cast<void>(value.dump());
  } catch (const Json::exception&) {
    return 0;
  }
  expenses::checkAmount(value);
  expenses::checkQuantity(value, 1290);
  expenses::checkQuantity(value, -99'999'999'999);
  static_cast<void>(expenses::readDate(value));
  const Json stored = Json::parse(text, nullptr, false);
  if (!stored.is_discarded()) {
    expenses::checkAmount(stored);
    expenses::checkList(stored);
    expenses::checkList(Json::array({stored}));
  }
  return 0;
}
