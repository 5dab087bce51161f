#pragma once

#include "core/base/clock.hpp"

namespace tallyhour::testing {

class FixedClock final : public Clock {
public:
  explicit FixedClock(std::int64_t now = 1'767'225'600'000) : now_(now) {} // 2026-01-01T00:00:00Z
  std::int64_t now() const override { return now_; }
  void set(std::int64_t now) { now_ = now; }
  void advance(std::int64_t ms) { now_ += ms; }

private:
  std::int64_t now_;
};

} // namespace tallyhour::testing
