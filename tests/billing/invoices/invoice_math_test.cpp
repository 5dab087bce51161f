#include "billing/invoices/invoice_math.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

namespace tallyhour {
namespace {

TEST(InvoiceMath, RoundsToQuarterHoursOncePerTotal)
{
  struct Case {
    Time durationMs;
    RoundingMode mode;
    Time expected;
  };
  const Case cases[] = {
      {449'999, RoundingMode::nearest, 0},           // 7 min 29.999 s
      {449'999, RoundingMode::up, 900'000},          //
      {450'000, RoundingMode::nearest, 900'000},     // exactly 7 min 30 s: halves round up
      {450'000, RoundingMode::up, 900'000},          //
      {4'020'000, RoundingMode::nearest, 3'600'000}, // 1 h 07 min
      {4'020'000, RoundingMode::up, 4'500'000},      //
      {3'600'000, RoundingMode::up, 3'600'000},      // whole quarters stay
      {0, RoundingMode::up, 0},
      {-5'000, RoundingMode::up, 0}, // negative counts as 0
  };
  for (const auto& c : cases)
    EXPECT_EQ(roundToQuarterHours(c.durationMs, c.mode), c.expected) << c.durationMs;
}

TEST(InvoiceMath, SharesByLargestRemainder)
{
  struct Case {
    std::int64_t amount;
    std::vector<std::int64_t> weights;
    std::vector<std::int64_t> expected;
  };
  const Case cases[] = {
      {1, {1, 1}, {1, 0}},        // a tie goes to the earlier item
      {2, {1, 1, 1}, {1, 1, 0}},  //
      {10, {1, 2, 2}, {2, 4, 4}}, // exact shares
      {7, {3, 0, 1}, {5, 0, 2}},  // 5.25 / 0 / 1.75: the larger fraction gets the unit
      {5, {0, 0}, {0, 0}},        // no weight
      {0, {1, 2}, {0, 0}},        // nothing to share
      {-3, {1, 2}, {0, 0}},       //
      {4, {}, {}},                //
      {3, {-1, 1, 1}, {0, 2, 1}}, // negative weights count as 0
  };
  for (const auto& c : cases)
    EXPECT_EQ(shareLargestRemainder(c.amount, c.weights), c.expected) << c.amount;
}

TEST(InvoiceMath, SharesAlwaysAddUpToTheAmount)
{
  std::mt19937_64 random(7);
  for (int round = 0; round < 500; ++round) {
    std::vector<std::int64_t> weights(1 + random() % 12);
    for (auto& weight : weights)
      weight = static_cast<std::int64_t>(random() % 40'000'000'000ULL);
    const auto amount = static_cast<std::int64_t>(random() % 100'000'000'000ULL);
    const auto shares = shareLargestRemainder(amount, weights);
    EXPECT_EQ(std::accumulate(shares.begin(), shares.end(), std::int64_t{0}), amount);
  }
}

} // namespace
} // namespace tallyhour
