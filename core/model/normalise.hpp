#pragma once

#include "core/base/clock.hpp"
#include "core/i18n/i18n.hpp"
#include "core/model/model.hpp"

#include <optional>
#include <string_view>

namespace simdjson::dom {
class element;
}

namespace tallyhour {

class DomDocument;

// How many records of each kind a normalisation dropped; a count exists only where the input had
// an array of that kind.
struct DroppedCounts {
  std::optional<int> customers;
  std::optional<int> projects;
  std::optional<int> activities;
  std::optional<int> entries;
  std::optional<int> invoices;
  std::optional<int> blockedAreas;

  int total() const;
  bool operator==(const DroppedCounts&) const = default;
};

struct NormalisedWorkspace {
  WorkspaceState state;
  DroppedCounts dropped;
};

// What normalisation needs from outside: the current time (defaults for missing creation times) and
// the language of the texts that replace empty names ("Unnamed project").
struct NormaliseContext {
  const Clock& clock;
  const I18n& i18n;
};

// Turns any stored or restored document — older shapes, wrapped exports, damaged records — into a
// valid current workspace state, counting what it had to drop. Never fails: what cannot be read
// falls back to the defaults.
NormalisedWorkspace normaliseWorkspace(const simdjson::dom::element& document,
                                       const NormaliseContext& context);

// The workspace data inside a document: its member `data` if any, then inside that a legacy storage
// key's value (an object, or a text holding one, parsed into `inner`). Nothing when that text is not
// JSON.
std::optional<simdjson::dom::element> unwrapWorkspaceData(const simdjson::dom::element& root,
                                                          DomDocument& inner);

// Parses JSON text and normalises it. Text that is not JSON is refused with `invalidJson`.
[[nodiscard]] Result<NormalisedWorkspace> normaliseWorkspaceText(std::string_view text,
                                                                 const NormaliseContext& context);

// The record rules on their own, for values that arrive through operations rather than documents.
CompanyProfile normaliseCompany(const Json& value);
AppSettings normaliseSettings(const Json& value);
// The time picker's range: both times `HH:MM`, "from" strictly before "to". Anything else is
// refused by the settings dialog and replaced by the defaults when normalised.
bool timePickerRangeValid(std::string_view from, std::string_view to);
std::optional<Budget> normaliseBudget(const Json& value);
std::optional<std::string> normaliseColor(const Json& value);
std::optional<BlockedArea> normaliseBlockedArea(const Json& value);
// Keeps the records that are objects with a non-empty string `id`; records sharing an id collapse
// to one at the position of the first, with the content of the last.
PluginRecordList normalisePluginRecords(const Json& records);

// Whether a stored logo value is acceptable: a Base64 data URL of a PNG, JPEG or SVG image of at
// most 32,768 bytes.
bool isValidLogo(std::string_view logo);

// Plugin ids and collection names that the plugin store accepts.
bool isValidPluginId(std::string_view id);
bool isValidCollectionName(std::string_view name);

} // namespace tallyhour
