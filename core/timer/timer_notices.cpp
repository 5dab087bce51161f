#include "core/timer/timer_notices.hpp"

#include "core/calendar/local_date.hpp"

namespace tallyhour {

std::string blockedStopNotice(const I18n& i18n, const BlockedStop& stop)
{
  return i18n.t("timer.stoppedAtBlockedArea",
                {{"time", shortTimeText(i18n.language(), stop.occurrence.start)}});
}

} // namespace tallyhour
