#pragma once

#include "core/i18n/i18n.hpp"
#include "core/store/store.hpp"

#include <string>

namespace tallyhour {

struct Notice {
  std::string text;
  // Shown as information rather than success: not everything went as asked.
  bool informational = false;

  bool operator==(const Notice&) const = default;
};

// "Fitted in: 1 shortened, 1 split, 2 removed, 1 invoiced and unchanged." with the parts that
// apply, or "Nothing to fit in."; informational when invoiced entries stayed in the way.
Notice fitNotice(const I18n& i18n, const FitResult& result);

// "{count} entries updated." / "{count} entries deleted.", followed by the skipped count when
// entries were left out.
std::string batchUpdateNotice(const I18n& i18n, const EntryBatchResult& result);
std::string batchDeleteNotice(const I18n& i18n, const EntryBatchResult& result);

} // namespace tallyhour
