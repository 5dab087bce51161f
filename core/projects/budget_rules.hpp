#pragma once

#include "core/model/model.hpp"

namespace tallyhour {

// A money budget cannot be measured without an hourly rate: its consumption counts as 0 and the
// project shows that it needs a rate.
inline bool budgetNeedsRate(const Budget& budget, double hourlyRate)
{
  return budget.unit == BudgetUnit::money && hourlyRate <= 0;
}

} // namespace tallyhour
