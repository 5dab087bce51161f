#include "core/timer/idle_reminder.hpp"

#include "core/base/durations.hpp"
#include "core/i18n/format.hpp"

#include <algorithm>

namespace tallyhour {
namespace {

// Where the timer stops for an absence. An absence that began with the timer itself (nothing was
// pressed after the start) would stop it at its own start, which a stop refuses; it leaves the
// shortest entry instead.
Time idleStop(const IdleNudge& nudge)
{
  return std::max(nudge.gapStartedAt, nudge.timer.startedAt + 1);
}

} // namespace

IdleReminder::IdleReminder(Time now, std::int64_t thresholdMinutes)
    : lastActivity_(now), thresholdMinutes_(thresholdMinutes)
{
}

void IdleReminder::recordPress(Time now, const std::optional<ActiveTimer>& timer)
{
  evaluate(now, timer);
  if (now - lastActivity_ >= activitySamplingMs)
    lastActivity_ = now;
}

void IdleReminder::becameVisible(Time now, bool hidden, const std::optional<ActiveTimer>& timer)
{
  if (!hidden)
    evaluate(now, timer);
  lastActivity_ = now;
}

void IdleReminder::timerStarted(Time now)
{
  lastActivity_ = now;
  clear();
}

void IdleReminder::timerStopped()
{
  clear();
}

void IdleReminder::setThreshold(std::int64_t minutes)
{
  thresholdMinutes_ = minutes;
  if (minutes == 0)
    nudge_.reset();
}

void IdleReminder::clear()
{
  nudge_.reset();
  reportedGap_.reset();
}

void IdleReminder::evaluate(Time now, const std::optional<ActiveTimer>& timer)
{
  if (!timer || thresholdMinutes_ <= 0)
    return;
  const Time gap = now - lastActivity_;
  if (gap < thresholdMinutes_ * msPerMinute || reportedGap_ == lastActivity_)
    return;
  reportedGap_ = lastActivity_;
  nudge_ = IdleNudge{.gapStartedAt = lastActivity_,
                     .returnedAt = now,
                     .gapMs = gap,
                     .timerStartedAt = timer->startedAt,
                     .timer = *timer};
}

std::int64_t idleThresholdMinutes(const AppSettings& settings)
{
  return settings.idleNudgeEnabled ? settings.idleNudgeMinutes : 0;
}

std::string idleBannerText(const I18n& i18n, const IdleNudge& nudge)
{
  const Time minutes = std::max<Time>(1, (nudge.gapMs + msPerMinute / 2) / msPerMinute);
  return i18n.t("idle.banner", {{"minutes", std::to_string(minutes)},
                                {"time", formatTimeShort(i18n.language(), nudge.timerStartedAt)}});
}

[[nodiscard]] Result<TimeEntry> stopAtIdleStart(WorkspaceStore& store, const IdleNudge& nudge)
{
  return store.stopTimer(idleStop(nudge));
}

[[nodiscard]] Result<BreakSubtracted> subtractIdleBreak(WorkspaceStore& store, const IdleNudge& nudge)
{
  const TimerStart again{.note = nudge.timer.note,
                         .activityId = nudge.timer.activityId.value_or(""),
                         .billable = nudge.timer.billable};
  // Checked before the stop, so that a refused start leaves the running timer as it was.
  TRY(store.timerFor(nudge.timer.projectId, again));
  const TimeEntry entry = TRY(store.stopTimer(idleStop(nudge)));
  const ActiveTimer timer = TRY(store.startTimer(again));
  return BreakSubtracted{entry, timer};
}

} // namespace tallyhour
