// Feeds arbitrary stored settings to the data check's normalisation and arbitrary texts to its fix
// inputs. Normalised settings are valid and normalising them again changes nothing; a rate or a
// number of minutes read is finite and above 0, and minutes become a positive whole duration.
#include "plugins/consistency-check/check_settings.hpp"
#include "plugins/consistency-check/finding_fixes.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace tallyhour::consistency_check {
namespace {

void checkSettings(const Json& stored)
{
  const auto settings = normaliseSettings(stored);
  std::set<std::string> distinct;
  for (const auto& id : settings.dismissedIssueIds)
    if (id.empty() || !distinct.insert(id).second)
      __builtin_trap();
  if (!settings.lastRunAt.is_number() || settings.lastRunAt.get<double>() < 0)
    __builtin_trap();
  const Json written = settingsJson(settings, stored);
  if (normaliseSettings(written) != settings || settingsJson(normaliseSettings(written), written) != written)
    __builtin_trap();
}

void checkFixInput(const std::string& text)
{
  if (const auto number = parseFixNumber(text); number && (!std::isfinite(*number) || *number <= 0))
    __builtin_trap();
  if (const auto duration = minutesToDuration(text); duration && *duration <= 0)
    __builtin_trap();
  if (validFixValue(FixKind::minutes, text) != minutesToDuration(text).has_value() ||
      validFixValue(FixKind::number, text) != parseFixNumber(text).has_value())
    __builtin_trap();
}

} // namespace
} // namespace tallyhour::consistency_check

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  using namespace tallyhour;
  const std::string text(reinterpret_cast<const char*>(data), size);
  consistency_check::checkFixInput(text);
  const Json stored = Json::parse(text, nullptr, false);
  if (!stored.is_discarded()) {
    consistency_check::checkSettings(stored);
    consistency_check::checkSettings(
        Json{{"dismissedIssueIds", stored}, {"overlapScope", stored}, {"lastRunAt", stored}});
  }
  return 0;
}
