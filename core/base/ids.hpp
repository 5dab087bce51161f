#pragma once

#include "core/base/clock.hpp"

#include <random>
#include <string>
#include <string_view>

namespace tallyhour {

// Makes record ids: prefix, hyphen, current time in ms, hyphen, the hexadecimal fraction digits of a
// uniform random number in [0, 1) — e.g. `project-1767225600000-9f3a6c01d2b7e`.
class IdGenerator {
public:
  explicit IdGenerator(const Clock& clock);
  virtual ~IdGenerator() = default;

  virtual std::string next(std::string_view prefix);

private:
  const Clock& clock_;
  std::mt19937_64 random_;
};

} // namespace tallyhour
