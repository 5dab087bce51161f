#pragma once

#include "core/model/model.hpp"

namespace tallyhour {

// The shortest workday a load is measured against, so a load never divides by (nearly) nothing.
inline constexpr int minimumWorkdayMinutes = 15;

// How full a day is: its tracked time against the workday. The cell's colour strength runs from 18 %
// for an almost empty day to 100 % for a full one; more than a full workday is `overfull`.
struct DayLoad {
  double load = 0;
  int strengthPercent = 18;
  int utilizationPercent = 0;
  bool overfull = false;

  bool operator==(const DayLoad&) const = default;
};

DayLoad dayLoad(Time trackedMs, int workdayStartMinutes, int workdayEndMinutes);

} // namespace tallyhour
