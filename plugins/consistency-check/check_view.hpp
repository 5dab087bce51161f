#pragma once

#include "core/i18n/i18n.hpp"
#include "core/store/store.hpp"
#include "plugins/consistency-check/check_runs.hpp"
#include "plugins/consistency-check/check_settings.hpp"

#include <optional>
#include <string>

// The data quality panel's view model: the summary by severity and category, the groups of the
// chosen ones with their texts, and a window of rows for each open group with its fix.
namespace tallyhour::consistency_check {

struct ViewRequest {
  std::string category = "all"; // `all` or a category
  std::optional<Severity> severity;
  bool showDismissed = false;
  // The groups the user opened, by rule, with how many rows each shows.
  Json open = Json::object();
};

inline constexpr std::int64_t rowsPerPage = 50;

// The view while no check has finished has no groups and says so through `checked`.
Json checkView(const CheckRuns& runs, const CheckSettings& settings, const ViewRequest& request,
               const WorkspaceStore& store, const I18n& i18n);

// The counts of a result as the command and the start-up notice give them.
FindingCounts countOutcome(const CheckOutcome& outcome, const CheckSettings& settings);

} // namespace tallyhour::consistency_check
