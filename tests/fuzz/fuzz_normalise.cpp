// Feeds arbitrary bytes to the workspace loader. Whatever loads must survive a save and a reload
// unchanged: the store saves the normalised state and reads it back on the next start, so a state
// that shifts or loses records on that trip would lose user data one restart at a time.
#include "core/model/normalise.hpp"
#include "core/model/serialise.hpp"

#include "fixed_clock.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallyhour {
namespace {

// Every list is present in what we write, so every count exists and must be zero.
constexpr DroppedCounts nothingDropped{0, 0, 0, 0, 0, 0};

void checkSaveAndReload(std::string_view text)
{
  // A fixed "now" keeps runs reproducible: missing creation times default to it.
  static const testing::FixedClock clock;
  static const I18n i18n(Language::en);
  const NormaliseContext context{clock, i18n};

  const auto first = normaliseWorkspaceText(text, context);
  if (!first)
    return;

  const std::string saved = serialiseWorkspace(first->state);
  const auto second = normaliseWorkspaceText(saved, context);
  if (!second)
    __builtin_trap();
  if (second->dropped != nothingDropped)
    __builtin_trap();
  if (second->state != first->state)
    __builtin_trap();
  // Equal states must also give equal text: the store skips a save when the text did not change.
  if (serialiseWorkspace(second->state) != saved)
    __builtin_trap();
}

} // namespace
} // namespace tallyhour

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  tallyhour::checkSaveAndReload(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
