/*
 * Quarter-hour rounding of durations and largest-remainder sharing of whole units. Both are pure
 * functions over 64-bit counts, and the sharing products are held in 128 bits.
 */
#include "billing/invoices/invoice_math.hpp"

#include <algorithm>
#include <numeric>

namespace tallyhour {
namespace {

// Shares multiply amounts by weights: cents times milliseconds pass 2^63.
__extension__ using Wide = __int128;

} // namespace

Time roundToQuarterHours(Time durationMs, RoundingMode mode)
{
  const Time duration = std::max<Time>(0, durationMs);
  // For 16 minutes (960,000 ms), `up` gives (960,000 + 899,999) / 900,000 = 2 quarters, which is
  // 30 minutes. `nearest` gives 1,410,000 / 900,000 = 1 quarter, which is 15 minutes.
  const Time quarters = mode == RoundingMode::up ? (duration + quarterHourMs - 1) / quarterHourMs
                                                 : (duration + quarterHourMs / 2) / quarterHourMs;
  return quarters * quarterHourMs;
}

std::vector<std::int64_t> shareLargestRemainder(std::int64_t amount, std::span<const std::int64_t> weights)
{
  std::vector<std::int64_t> shares(weights.size(), 0);
  // The total is summed in 128 bits, so many large weights cannot overflow it.
  const Wide total =
      std::accumulate(weights.begin(), weights.end(), Wide{0},
                      [](Wide sum, std::int64_t weight) { return sum + std::max<std::int64_t>(0, weight); });
  if (amount <= 0 || total <= 0)
    return shares;
  std::vector<Wide> remainders(weights.size());
  std::int64_t given = 0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    const Wide exact = Wide{amount} * std::max<std::int64_t>(0, weights[i]);
    shares[i] = static_cast<std::int64_t>(exact / total);
    remainders[i] = exact % total;
    given += shares[i];
  }
  std::vector<std::size_t> order(weights.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // The stable sort keeps equal remainders in index order, which gives ties to the earlier item.
  std::ranges::stable_sort(order,
                           [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
  // Each floor loses less than one unit, so fewer units are missing than there are items. For
  // amount 10 and weights 1,1,1 the floors are 3,3,3 with remainders 1,1,1, and the first item
  // gets the tenth unit: 4,3,3.
  for (std::size_t k = 0; given < amount; ++k, ++given)
    ++shares[order[k]];
  return shares;
}

} // namespace tallyhour
