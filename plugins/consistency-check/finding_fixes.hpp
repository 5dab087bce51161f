#pragma once

#include "core/plugins/plugin_api.hpp"
#include "core/store/store.hpp"
#include "plugins/consistency-check/findings.hpp"

#include <optional>
#include <string>
#include <string_view>

// Correcting a finding's one field in place: what may be typed, and the write through the core.
namespace tallyhour::consistency_check {

// A number typed into a rate or minutes input: a decimal with a point or a comma, finite and above 0.
std::optional<double> parseFixNumber(std::string_view text);
// Minutes as the entry's duration in milliseconds; nullopt unless it comes to at least one.
std::optional<std::int64_t> minutesToDuration(std::string_view text);
// Whether `value` may be saved for a fix of that kind: a text not blank, a number above 0, a choice
// made. An action needs no value.
bool validFixValue(FixKind kind, std::string_view value);

// Writes the value into the finding's field through the store's operation for its record; the core's
// refusal (an invoiced entry, a missing capability, …) comes back as it is. A value that is not valid
// for the fix is refused with `invalidFixValue` and changes nothing.
[[nodiscard]] Result<void> applyFix(PluginApi& api, const Finding& finding, std::string_view value);

} // namespace tallyhour::consistency_check
