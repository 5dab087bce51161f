#pragma once

#include <cstdint>

namespace tallyhour {

// The source of "now" for everything that stamps times; tests replace it.
class Clock {
public:
  virtual ~Clock() = default;
  // Milliseconds since the Unix epoch.
  virtual std::int64_t now() const = 0;
};

class SystemClock final : public Clock {
public:
  std::int64_t now() const override;
};

} // namespace tallyhour
