#include "core/company/invoice_numbers.hpp"

#include <algorithm>

namespace tallyhour {
namespace {

// Larger numbers than this are not meaningful invoice numbers; saturating keeps the arithmetic sound.
constexpr std::int64_t largestNumber = 9'007'199'254'740'991; // 2^53 − 1

std::int64_t numberInRange(std::string_view number, std::string_view prefix)
{
  if (!number.starts_with(prefix))
    return 0;
  const auto rest = number.substr(prefix.size());
  if (rest.empty())
    return 0;
  std::int64_t value = 0;
  for (const char c : rest) {
    if (c < '0' || c > '9')
      return 0;
    value = std::min(largestNumber, value * 10 + (c - '0'));
  }
  return value;
}

} // namespace

std::int64_t nextFreeInvoiceNumber(const InvoiceList& invoices, std::string_view prefix)
{
  std::int64_t largest = 0;
  for (const auto& invoice : invoices) {
    const auto number = invoice.find("number");
    if (number == invoice.end() || !number->is_string())
      continue;
    largest = std::max(largest, numberInRange(number->get_ref<const std::string&>(), prefix));
  }
  return std::min(largestNumber, largest + 1);
}

} // namespace tallyhour
