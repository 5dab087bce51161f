#pragma once

#include "core/i18n/i18n.hpp"
#include "core/model/model.hpp"
#include "core/store/store.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tallyhour {

// An absence noticed while a timer kept running: from the last activity to the return.
struct IdleNudge {
  Time gapStartedAt = 0;
  Time returnedAt = 0;
  Time gapMs = 0;
  Time timerStartedAt = 0;
  ActiveTimer timer;

  bool operator==(const IdleNudge&) const = default;
};

// Notices that the user was away while a timer ran, so the time away need not be billed. One per
// main view, fed with the user's presses and the window's visibility; the shell shows `nudge()`.
class IdleReminder {
public:
  // Presses closer together than this store no new activity time: sampling keeps presses cheap.
  static constexpr Time activitySamplingMs = 30'000;

  // The last activity is the moment the view starts.
  IdleReminder(Time now, std::int64_t thresholdMinutes);

  // A pointer or key press: an absence that just ended is reported first.
  void recordPress(Time now, const std::optional<ActiveTimer>& timer);
  // The window was shown again (`hidden`: it is still hidden, so nobody has returned yet).
  void becameVisible(Time now, bool hidden, const std::optional<ActiveTimer>& timer);
  void timerStarted(Time now);
  void timerStopped();
  // 0 switches the reminder off.
  void setThreshold(std::int64_t minutes);
  void evaluate(Time now, const std::optional<ActiveTimer>& timer);
  // "Keep running": the nudge goes, and this absence is not reported again.
  void dismiss() { nudge_.reset(); }

  const std::optional<IdleNudge>& nudge() const { return nudge_; }
  Time lastActivity() const { return lastActivity_; }

private:
  void clear();

  Time lastActivity_;
  std::int64_t thresholdMinutes_;
  std::optional<IdleNudge> nudge_;
  // The start of the last absence reported, so that it is reported once.
  std::optional<Time> reportedGap_;
};

// The threshold the settings ask for: 0 when the reminder is switched off.
std::int64_t idleThresholdMinutes(const AppSettings& settings);

// "You were away for {minutes} min. The timer has run since {time}."
std::string idleBannerText(const I18n& i18n, const IdleNudge& nudge);

// "Stop now": the entry ends where the user left.
[[nodiscard]] Result<TimeEntry> stopAtIdleStart(WorkspaceStore& store, const IdleNudge& nudge);

struct BreakSubtracted {
  TimeEntry entry;
  ActiveTimer timer;
};
// "Subtract break": the same stop, and a new timer at once with the old note, activity and
// billability, so that only the time away is left out. Refused as a whole when the new timer could
// not start.
[[nodiscard]] Result<BreakSubtracted> subtractIdleBreak(WorkspaceStore& store, const IdleNudge& nudge);

} // namespace tallyhour
