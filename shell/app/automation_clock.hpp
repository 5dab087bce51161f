#pragma once

#include "core/base/clock.hpp"

#include <atomic>
#include <cstdint>

namespace tallyhour::shell {

// The program's "now": the system time, which end-to-end tests may move once a WebDriver session
// has started (`automation.setNow`). Tests of the idle reminder need a user who was away for twenty
// minutes without waiting twenty minutes. The shift is opened by WebKit's own `automation-started`
// signal, which only a WebDriver session raises on a context that allows automation, not by a switch
// or variable of ours: a normal start, even one given `--automation` by hand, can never move it.
// Time keeps running from the set moment, so the page's elapsed-time display stays live.
class AutomationClock final : public Clock {
public:
  std::int64_t now() const override { return system_.now() + shift_; }
  void allowShifting() { shiftAllowed_ = true; }
  bool shiftAllowed() const { return shiftAllowed_; }
  // Only after allowShifting(); the caller checks.
  void setNow(std::int64_t now) { shift_ = now - system_.now(); }

private:
  SystemClock system_;
  // Atomic: commands on workers read the clock too.
  std::atomic<std::int64_t> shift_ = 0;
  bool shiftAllowed_ = false;
};

} // namespace tallyhour::shell
