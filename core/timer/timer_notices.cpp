/*
 * Builds the translated notice for a timer stopped at a blocked area, showing that area's start
 * time.
 */
#include "core/timer/timer_notices.hpp"

#include "core/i18n/format.hpp"

namespace tallyhour {

std::string blockedStopNotice(const I18n& i18n, const BlockedStop& stop)
{
  return i18n.t("timer.stoppedAtBlockedArea",
                {{"time", formatTimeShort(i18n.language(), stop.occurrence.start)}});
}

} // namespace tallyhour
