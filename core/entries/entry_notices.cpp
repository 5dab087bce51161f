/*
 * Builds the user-facing summaries of entry fitting and of batch entry changes, filling counts
 * from their results into translated texts.
 */
#include "core/entries/entry_notices.hpp"

namespace tallyhour {
namespace {

std::string batchNotice(const I18n& i18n, std::string_view key, const EntryBatchResult& result)
{
  std::string text = i18n.t(key, {{"count", std::to_string(result.changed.size())}});
  // Skipped entries are mentioned only when there are any: 3 changed and 0 skipped gives just the
  // batch text.
  if (result.skipped > 0)
    text += " " + i18n.t("entries.skippedInvoiced", {{"count", std::to_string(result.skipped)}});
  return text;
}

} // namespace

Notice fitNotice(const I18n& i18n, const FitResult& result)
{
  // The created count is taken as the number of entries split, and the updated entries left over
  // count as shortened: 3 updated and 1 created read as 2 shortened and 1 split.
  const std::size_t split = result.created.size();
  const std::pair<std::string_view, std::size_t> counts[] = {
      {"entries.fitShortened", result.updated.size() - split},
      {"entries.fitSplit", split},
      {"entries.fitRemoved", result.removed.size()},
      {"entries.fitLocked", result.locked.size()},
  };
  std::string parts;
  for (const auto& [key, count] : counts) {
    if (count == 0)
      continue;
    parts += (parts.empty() ? "" : ", ") + i18n.t(key, {{"count", std::to_string(count)}});
  }
  // Locked entries make the notice informational even when nothing else changed.
  const bool informational = !result.locked.empty();
  if (parts.empty())
    return {i18n.t("entries.fitNothing"), informational};
  return {i18n.t("entries.fitIntro") + " " + parts + ".", informational};
}

std::string batchUpdateNotice(const I18n& i18n, const EntryBatchResult& result)
{
  return batchNotice(i18n, "entries.batchUpdated", result);
}

std::string batchDeleteNotice(const I18n& i18n, const EntryBatchResult& result)
{
  return batchNotice(i18n, "entries.batchDeleted", result);
}

} // namespace tallyhour
