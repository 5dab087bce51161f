#include "core/onboarding/onboarding.hpp"

#include "core/model/serialise.hpp"

#include <algorithm>

namespace tallyhour {
namespace {

// The company fields the wizard owns, with the JSON type each must have.
enum class FieldType { string, number, boolean, currency };
struct WizardField {
  const char* name;
  FieldType type;
};
constexpr WizardField wizardFields[] = {
    {"name", FieldType::string},
    {"email", FieldType::string},
    {"address", FieldType::string},
    {"currency", FieldType::currency},
    {"paymentTermDays", FieldType::number},
    {"smallBusiness", FieldType::boolean},
    {"vatRate", FieldType::number},
    {"invoiceNumberPrefix", FieldType::string},
};

bool hasType(const Json& value, FieldType type)
{
  switch (type) {
  case FieldType::string:
    return value.is_string();
  case FieldType::number:
    return value.is_number();
  case FieldType::boolean:
    return value.is_boolean();
  case FieldType::currency:
    return value == "EUR" || value == "USD";
  }
  return false;
}

[[nodiscard]] Result<Json> wizardCompany(const Json& company)
{
  if (!company.is_object())
    return fail("invalidOnboarding", "The company details must be an object");
  Json changes = Json::object();
  for (const auto& field : wizardFields) {
    const auto found = company.find(field.name);
    if (found == company.end())
      continue;
    if (!hasType(*found, field.type))
      return fail("invalidOnboarding", std::string("Invalid company field: ") + field.name);
    changes[field.name] = *found;
  }
  const auto paymentTerm = changes.find("paymentTermDays");
  if (paymentTerm != changes.end() && paymentTerm->get<double>() < 0)
    return fail("invalidOnboarding", "The payment term must not be negative");
  const auto vatRate = changes.find("vatRate");
  if (vatRate != changes.end() && (vatRate->get<double>() < 0 || vatRate->get<double>() > 100))
    return fail("invalidOnboarding", "The VAT rate must lie between 0 and 100");
  return changes;
}

// Applies switches after everything was checked, so a refusal never leaves half of them set.
void applySwitches(WorkspaceStore& store, const std::vector<PluginSwitch>& switches)
{
  for (const auto& entry : switches) {
    // The ids were checked, so this cannot refuse.
    (void)store.setPluginEnabled(entry.pluginId, entry.enabled);
  }
}

void markCompleted(WorkspaceStore& store)
{
  store.saveSettings(Json{{"onboardingCompleted", true}});
}

} // namespace

bool onboardingDue(const WorkspaceState& state)
{
  return !state.settings.onboardingCompleted && state.projects.empty() && state.entries.empty() &&
         state.customers.empty() && state.invoices.empty() && state.company.name.empty() &&
         state.company.address.empty();
}

Json onboardingCompany(const CompanyProfile& company)
{
  const Json full = toJson(company);
  Json fields = Json::object();
  for (const auto& field : wizardFields)
    fields[field.name] = full[field.name];
  if (company.vatRate == 0)
    fields["vatRate"] = 19;
  if (company.paymentTermDays == 0)
    fields["paymentTermDays"] = 14;
  return fields;
}

std::vector<PluginSwitch> firstRunPluginSwitches(bool smallBusiness)
{
  return {{"tallyhour.consistency-check", true},
          {"tallyhour.smallBusiness", smallBusiness},
          {"tallyhour.expenses", false},
          {"tallyhour.e-invoice", false},
          {"tallyhour.dunning", false}};
}

[[nodiscard]] Result<void> completeOnboarding(WorkspaceStore& store, const Json& company,
                                              const Json& switches,
                                              std::span<const std::string> offeredPlugins)
{
  auto changes = TRY(wizardCompany(company));
  if (!switches.is_object())
    return fail("invalidOnboarding", "The plugin switches must be an object");
  for (const auto& [id, value] : switches.items()) {
    if (std::ranges::find(offeredPlugins, id) == offeredPlugins.end())
      return fail("invalidOnboarding", "Plugin is not offered: " + id);
    if (!value.is_boolean())
      return fail("invalidOnboarding", "Plugin switch must be a boolean: " + id);
  }

  const bool smallBusiness = changes.value("smallBusiness", store.state().company.smallBusiness);
  if (smallBusiness)
    (changes)["vatRate"] = 0;

  const auto defaults = firstRunPluginSwitches(smallBusiness);
  std::vector<PluginSwitch> chosen;
  if (offeredPlugins.empty()) {
    chosen = defaults;
  } else {
    for (const auto& id : offeredPlugins) {
      if (const auto found = switches.find(id); found != switches.end()) {
        chosen.push_back({id, found->get<bool>()});
      } else if (const auto fallback = std::ranges::find(defaults, id, &PluginSwitch::pluginId);
                 fallback != defaults.end()) {
        chosen.push_back(*fallback);
      }
      // Otherwise the plugin keeps its current state.
    }
  }

  TRY(store.saveCompany(changes));
  applySwitches(store, chosen);
  markCompleted(store);
  return {};
}

void skipOnboarding(WorkspaceStore& store)
{
  applySwitches(store, firstRunPluginSwitches(store.state().company.smallBusiness));
  markCompleted(store);
}

Json onboardingView(const WorkspaceState& state, const Json& offeredPlugins)
{
  const auto regular = firstRunPluginSwitches(false);
  const auto smallBusiness = firstRunPluginSwitches(true);
  const auto preselected = [](const std::vector<PluginSwitch>& defaults, const Json& plugin) {
    const auto found = std::ranges::find(defaults, plugin.value("id", ""), &PluginSwitch::pluginId);
    return found != defaults.end() ? found->enabled : plugin.value("enabled", false);
  };
  Json plugins = Json::array();
  for (Json plugin : offeredPlugins) {
    plugin["preselected"] = preselected(regular, plugin);
    plugin["preselectedWhenSmallBusiness"] = preselected(smallBusiness, plugin);
    plugins.push_back(std::move(plugin));
  }
  return Json{{"due", onboardingDue(state)},
              {"company", onboardingCompany(state.company)},
              {"plugins", std::move(plugins)}};
}

} // namespace tallyhour
