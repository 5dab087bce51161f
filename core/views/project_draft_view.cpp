/*
 * Tells the project settings card, from values not yet saved, whether the typed budget would need
 * an hourly rate.
 */
#include "core/views/project_draft_view.hpp"

#include "core/json/json_values.hpp"
#include "core/model/normalise.hpp"
#include "core/projects/budget_rules.hpp"

#include <algorithm>

namespace tallyhour {

Json projectDraftView(const Json& changes)
{
  const auto budget =
      changes.is_object() && changes.contains("budget") ? normaliseBudget(changes["budget"]) : std::nullopt;
  // A missing or non-numeric `hourlyRate` counts as 0, and `std::max` below turns a negative one
  // into 0. So -5 is checked as "no rate", and without a budget `needsRate` is false.
  const double rate = changes.is_object() && changes.contains("hourlyRate")
                          ? numericValue(changes["hourlyRate"]).value_or(0)
                          : 0;
  return Json{{"needsRate", budget && budgetNeedsRate(*budget, std::max(0.0, rate))}};
}

} // namespace tallyhour
