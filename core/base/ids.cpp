#include "core/base/ids.hpp"

namespace tallyhour {

IdGenerator::IdGenerator(const Clock& clock) : clock_(clock)
{
  std::random_device device;
  std::seed_seq seed{device(), device(), device(), device()};
  random_.seed(seed);
}

std::string IdGenerator::next(std::string_view prefix)
{
  // 52 random bits are the 13 hex digits of a double's fraction; trailing zeros are not digits of
  // the fraction, and a zero fraction would leave no digits at all, so it is drawn again.
  std::uint64_t bits = 0;
  while (bits == 0)
    bits = random_() >> 12;
  static constexpr char hex[] = "0123456789abcdef";
  std::string fraction;
  for (int shift = 48; shift >= 0; shift -= 4)
    fraction.push_back(hex[(bits >> shift) & 0xF]);
  fraction.erase(fraction.find_last_not_of('0') + 1);
  return std::string(prefix) + "-" + std::to_string(clock_.now()) + "-" + fraction;
}

} // namespace tallyhour
