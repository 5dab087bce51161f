#pragma once

#include "core/model/model.hpp"
#include "core/store/store.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour {

// The first-run wizard opens when onboarding is not completed and the workspace holds no data: no
// projects, entries, customers or invoices, and an empty company name and address.
bool onboardingDue(const WorkspaceState& state);

// The company fields the wizard edits, as it starts: the current profile, with a VAT rate of 19
// and a payment term of 14 days where the profile holds 0.
Json onboardingCompany(const CompanyProfile& company);

// The plugins the wizard decides on when the user does not, with their first-run switch. The
// consistency check is on, the small-business plugin follows the small-business switch, expenses,
// e-invoice and dunning are off.
struct PluginSwitch {
  std::string pluginId;
  bool enabled = false;
  bool operator==(const PluginSwitch&) const = default;
};
std::vector<PluginSwitch> firstRunPluginSwitches(bool smallBusiness);

// The wizard's view: whether it is due, its company fields and the offered plugins (each an
// object with at least `id` and `enabled`), every plugin with the switch the wizard preselects
// for a company that is not a small business (`preselected`) and for one that is
// (`preselectedWhenSmallBusiness`): the first-run default, else its current state.
Json onboardingView(const WorkspaceState& state, const Json& offeredPlugins);

// The company fields' numbers may be given as typed (texts, with a decimal comma or point): the
// payment term a whole number of days from 0 to kMaxPaymentTermDays, the VAT rate from 0 to 100,
// kept with one decimal (not read for a small business).
//
// The field the wizard must send the user back to before it may finish (`paymentTermDays`,
// `vatRate`, or `company` for anything else about the fields), nullopt when they can be stored.
std::optional<std::string> onboardingProblem(const Json& company);

// Finishing the wizard: stores the wizard's company fields (VAT rate 0 under small business), sets
// every offered plugin's switch (from `switches`, an object of plugin id → boolean, else the
// first-run default, else its current state; without offered plugins the first-run defaults) and
// marks onboarding completed. Refuses a switch that is not a boolean or names a plugin that is not
// offered, and changes nothing then.
[[nodiscard]] Result<void> completeOnboarding(WorkspaceStore& store, const Json& company,
                                              const Json& switches,
                                              std::span<const std::string> offeredPlugins);

// "Skip": the first-run defaults for the five plugins, onboarding completed; nothing else changes.
void skipOnboarding(WorkspaceStore& store);

} // namespace tallyhour
