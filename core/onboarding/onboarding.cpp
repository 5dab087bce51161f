/*
 * Checks and stores what the first-run wizard collects, and builds what it starts from.
 * wizardCompany is the one checker: it copies only the fields listed in wizardFields, checks their
 * JSON types and turns the typed payment term and VAT rate into numbers. onboardingProblem runs it
 * only to name the field to revisit, and completeOnboarding runs it to build the company changes.
 * completeOnboarding checks everything before it writes anything, then saves the company, sets the
 * plugin switches and marks onboarding completed, in that order. skipOnboarding only applies the
 * first-run defaults and marks completion, and onboardingView assembles the wizard's starting
 * data.
 */
#include "core/onboarding/onboarding.hpp"

#include "core/model/serialise.hpp"

#include "core/json/json_values.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace tallyhour {
namespace {

// The company fields the wizard owns, with the JSON type each must have.
enum class FieldType { string, number, boolean, currency };
struct WizardField {
  const char* name;
  FieldType type;
};
// The table decides which keys are read; any other key in the sent object is ignored. Its order is
// the order of the type checks, so the first wrong field in this order is the one refused.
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
    // A text passes here because the number is parsed later by wizardNumber.
    return value.is_number() || value.is_string();
  case FieldType::boolean:
    return value.is_boolean();
  case FieldType::currency:
    // Only the exact texts "EUR" and "USD" pass. A value that is not a text never compares equal.
    return value == "EUR" || value == "USD";
  }
  return false;
}

// A number as the wizard's fields hold it: a JSON number, or the text as typed, with a decimal comma
// read as a point where the text has no point.
std::optional<double> wizardNumber(const Json& value)
{
  if (!value.is_string())
    return numericValue(value);
  std::string text = value.get<std::string>();
  // Removes white space anywhere in the text, so "1 000" becomes "1000".
  std::erase_if(text, [](unsigned char c) { return std::isspace(c) != 0; });
  // Replaces the first comma only, and only when there is no point: "19,5" becomes "19.5", and
  // "1,2,3" becomes "1.2,3".
  if (const auto comma = text.find(','); comma != std::string::npos && text.find('.') == std::string::npos)
    text[comma] = '.';
  return decimalText(text);
}

// Puts the field's name into the error details, which is what onboardingProblem reports. A refusal
// made with plain fail has no such detail and is reported as "company".
std::unexpected<Error> fieldRefused(const char* field, std::string message)
{
  auto refused = fail("invalidOnboarding", std::move(message));
  refused.error().details["field"] = field;
  return refused;
}

[[nodiscard]] Result<Json> wizardCompany(const Json& company)
{
  if (!company.is_object())
    return fail("invalidOnboarding", "The company details must be an object");
  Json changes = Json::object();
  for (const auto& field : wizardFields) {
    const auto found = company.find(field.name);
    // A missing field is skipped, so a partial object changes only the fields it names.
    if (found == company.end())
      continue;
    if (!hasType(*found, field.type))
      return fail("invalidOnboarding", std::string("Invalid company field: ") + field.name);
    changes[field.name] = *found;
  }
  if (changes.contains("paymentTermDays")) {
    const auto term = wizardNumber(changes["paymentTermDays"]);
    // The whole-number check runs before the sign check, so "-3" gets the negative message and
    // "-3.5" gets the whole-number message.
    if (!term || *term != std::floor(*term) || *term > static_cast<double>(kMaxPaymentTermDays))
      return fieldRefused("paymentTermDays", "The payment term must be a whole number of days");
    if (*term < 0)
      return fieldRefused("paymentTermDays", "The payment term must not be negative");
    // Kept as an integer, so the text "14" is stored as 14.
    changes["paymentTermDays"] = static_cast<std::int64_t>(*term);
  }
  // A small business charges no VAT: whatever the hidden field holds is not read.
  if (changes.value("smallBusiness", false))
    changes.erase("vatRate");
  if (changes.contains("vatRate")) {
    const auto rate = wizardNumber(changes["vatRate"]);
    if (!rate)
      return fieldRefused("vatRate", "The VAT rate must be a number");
    // The bounds are inclusive. An accepted rate is then rounded to one decimal: 19.46 × 10 =
    // 194.6, which rounds to 195 and is stored as 19.5.
    if (*rate < 0 || *rate > 100)
      return fieldRefused("vatRate", "The VAT rate must lie between 0 and 100");
    // Stored with one decimal, as the settings show it.
    changes["vatRate"] = std::round(*rate * 10) / 10;
  }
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

std::optional<std::string> onboardingProblem(const Json& company)
{
  auto read = wizardCompany(company);
  if (read)
    return std::nullopt;
  const auto field = read.error().details.find("field");
  return field == read.error().details.end() ? "company" : field->second;
}

bool onboardingDue(const WorkspaceState& state)
{
  // Only these collections and fields are looked at, so activities, a running timer or a filled
  // email do not stop the wizard from being due.
  return !state.settings.onboardingCompleted && state.projects.empty() && state.entries.empty() &&
         state.customers.empty() && state.invoices.empty() && state.company.name.empty() &&
         state.company.address.empty();
}

Json onboardingCompany(const CompanyProfile& company)
{
  const Json full = toJson(company);
  Json fields = Json::object();
  // Copies just the wizard's fields out of the full serialised profile.
  for (const auto& field : wizardFields)
    fields[field.name] = full[field.name];
  // A stored 0 is read as unset, so a profile whose rate is 0 shows 19. completeOnboarding writes
  // 0 again when the company is a small business.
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
  // Every key must be an offered plugin with a boolean value. With no offered plugins, any key at
  // all is refused, so only an empty object passes.
  for (const auto& [id, value] : switches.items()) {
    if (std::ranges::find(offeredPlugins, id) == offeredPlugins.end())
      return fail("invalidOnboarding", "Plugin is not offered: " + id);
    if (!value.is_boolean())
      return fail("invalidOnboarding", "Plugin switch must be a boolean: " + id);
  }

  // The small-business flag is taken from the sent fields, else from the stored profile.
  const bool smallBusiness = changes.value("smallBusiness", store.state().company.smallBusiness);
  if (smallBusiness)
    (changes)["vatRate"] = 0;

  const auto defaults = firstRunPluginSwitches(smallBusiness);
  std::vector<PluginSwitch> chosen;
  if (offeredPlugins.empty()) {
    chosen = defaults;
  } else {
    // For each offered plugin, in offered order, the user's switch wins, then the first-run
    // default. A plugin that is neither gets no entry.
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

  // The company is saved first. If the save is refused, the switches and the completion mark stay
  // as they were.
  TRY(store.saveCompany(changes));
  applySwitches(store, chosen);
  markCompleted(store);
  return {};
}

void skipOnboarding(WorkspaceStore& store)
{
  // Applies all five defaults whether or not those plugins are offered, using the stored
  // small-business flag.
  applySwitches(store, firstRunPluginSwitches(store.state().company.smallBusiness));
  markCompleted(store);
}

Json onboardingView(const WorkspaceState& state, const Json& offeredPlugins)
{
  const auto regular = firstRunPluginSwitches(false);
  const auto smallBusiness = firstRunPluginSwitches(true);
  const auto preselected = [](const std::vector<PluginSwitch>& defaults, const Json& plugin) {
    // A plugin outside the five first-run switches falls back to its own `enabled`, read as false
    // when missing. For example, "tallyhour.smallBusiness" gets false and true for the two keys.
    const auto found = std::ranges::find(defaults, plugin.value("id", ""), &PluginSwitch::pluginId);
    return found != defaults.end() ? found->enabled : plugin.value("enabled", false);
  };
  Json plugins = Json::array();
  // Each plugin object is a copy, so the offered list passed in is not changed.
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
