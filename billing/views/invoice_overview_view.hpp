#pragma once

#include "core/store/store.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tallyhour {

inline constexpr std::int64_t invoiceOverviewPage = 100;

// The invoice overview: every invoice, newest issue date first (ties by number, naturally
// descending), in pages of `limit` rows, each with its texts, badges and the actions it allows
// (`canMarkSent`, `canDelete`). `selected` is the invoice to show: `showId` when it exists (then
// `flash` is true and the rows reach down to it), else `currentId` when it still exists, else the
// first row. `document` is the selected invoice as the preview shows it; `total` counts all rows.
Json invoiceOverviewView(const WorkspaceStore& store, std::int64_t limit,
                         const std::optional<std::string>& showId,
                         const std::optional<std::string>& currentId);

} // namespace tallyhour
