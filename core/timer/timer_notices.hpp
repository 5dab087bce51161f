#pragma once

#include "core/i18n/i18n.hpp"
#include "core/store/store.hpp"

#include <string>

namespace tallyhour {

// "Timer stopped at a blocked area ({time}). The entry ends there." with the time it stopped.
std::string blockedStopNotice(const I18n& i18n, const BlockedStop& stop);

} // namespace tallyhour
