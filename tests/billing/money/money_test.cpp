/*
 * Tests the cent arithmetic of percentOf, timeAmount, centsOf and amountOf. Each returns an
 * optional Cents value, rounds half up once on the exact decimal, and gives nullopt when the
 * result cannot be held. A table of worked cases is followed by an exhaustive comparison with
 * integer-only formulas, then overflow and non-finite inputs, and finally the round trip through
 * amountOf and its JSON form.
 */
#include "billing/money/money.hpp"

#include "core/json/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tallyhour {
namespace {

TEST(Money, RoundsTheExactDecimalHalfUpOnce)
{
  struct Case {
    const char* what;
    std::optional<Cents> got;
    Cents expected;
  };
  // Halves are judged on the decimal named in each case: 8.075 gives 808 and 0.105 gives 11. Times
  // are in ms, so 900'000 is a quarter hour and 60'000 a minute; one minute at 1.00 is 1.666…
  // cents, which rounds to 2. Negative halves round toward positive infinity, so -0.005 gives 0
  // and -0.015 gives -1.
  const Case cases[] = {
      {"19 % of 42.50 = 8.075", percentOf(4250, 19), 808},
      {"7 % of 42.50 = 2.975", percentOf(4250, 7), 298},
      {"19 % of 0.35 = 0.0665", percentOf(35, 19), 7},
      {"19 % of 100.00", percentOf(10'000, 19), 1900},
      {"7.7 % of 10.00 = 0.77", percentOf(1000, 7.7), 77},
      {"7 % of 1.50 = 0.105", percentOf(150, 7), 11},
      {"0 % of anything", percentOf(123'456, 0), 0},
      {"an hour at 42.50", timeAmount(3'600'000, 42.5), 4250},
      {"a quarter hour at 80.10 = 20.025", timeAmount(900'000, 80.1), 2003},
      {"a quarter hour at 0.70 = 0.175", timeAmount(900'000, 0.7), 18},
      {"a minute at 1.00 = 0.01666…", timeAmount(60'000, 1), 2},
      {"no time", timeAmount(0, 95), 0},
      {"1.005 as stored", centsOf(1.005), 101},
      {"12.345 as stored", centsOf(12.345), 1235},
      {"0.125 as stored", centsOf(0.125), 13},
      {"-0.005: halves go up", centsOf(-0.005), 0},
      {"-0.015", centsOf(-0.015), -1},
      {"a rate written with an exponent", centsOf(1.5e-3), 0},
      {"999,999,999.99", centsOf(999'999'999.99), 99'999'999'999},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.got, c.expected) << c.what;
}

// Every net from 0.01 to 2,000.00 at 19 % and 7 %, and every quarter hour up to 100 hours at a
// spread of rates, against arithmetic on whole numbers only.
TEST(Money, AgreesWithIntegerArithmeticOverEveryNetAndQuarterHour)
{
  for (const Cents percent : {19, 7}) {
    for (Cents net = 1; net <= 200'000; ++net) {
      // For example, net 4250 at 19: (2·4250·19 + 100) / 200 = 161600 / 200 = 808, which matches
      // the table.
      const Cents expected = (2 * net * percent + 100) / 200; // floor(net × percent / 100 + 1/2)
      ASSERT_EQ(percentOf(net, static_cast<double>(percent)), expected) << net << " at " << percent;
    }
  }
  // The rates are sampled from 0.01 to 250.00 in steps of 0.37.
  for (Cents rateCents = 1; rateCents <= 25'000; rateCents += 37) {
    const double rate = static_cast<double>(rateCents) / 100;
    for (Cents quarters = 1; quarters <= 400; ++quarters) {
      // For example, 1 quarter at 80.10 (8010 cents): (2·8010 + 4) / 8 = 16024 / 8 = 2003.
      const Cents expected = (2 * quarters * rateCents + 4) / 8; // floor(quarters × rate / 4 + 1/2)
      ASSERT_EQ(timeAmount(quarters * 900'000, rate), expected) << quarters << " quarters at " << rate;
    }
  }
}

TEST(Money, RefusesWhatWholeCentsCannotHold)
{
  EXPECT_EQ(timeAmount(3'600'000, 1e17), std::nullopt);
  EXPECT_EQ(timeAmount(std::numeric_limits<Time>::max(), 1e9), std::nullopt);
  // centsLimit − 1 still fits at 100 % but not at 101 %, so the limit check applies to the result,
  // not to the input.
  EXPECT_EQ(percentOf(centsLimit - 1, 101), std::nullopt);
  EXPECT_EQ(percentOf(centsLimit - 1, 100), centsLimit - 1);
  EXPECT_EQ(centsOf(1e300), std::nullopt);
  EXPECT_EQ(centsOf(std::nan("")), std::nullopt);
  EXPECT_EQ(centsOf(std::numeric_limits<double>::infinity()), std::nullopt);
  // The largest value that fits survives the round trip through a double amount.
  EXPECT_EQ(centsOf(amountOf(centsLimit - 1)), centsLimit - 1);
}

TEST(Money, AmountsAreStoredAsTheirDecimal)
{
  for (const Cents cents : {Cents{808}, Cents{5058}, Cents{1}, Cents{99'999'999'999}, Cents{-42}})
    EXPECT_EQ(centsOf(amountOf(cents)), cents);
  // The dump shows the two-place decimal with no binary tail.
  EXPECT_EQ(Json(amountOf(808)).dump(), "8.08");
  EXPECT_EQ(Json(amountOf(2003)).dump(), "20.03");
}

} // namespace
} // namespace tallyhour
