#include "core/crypto/reencrypt.hpp"

#include <algorithm>

namespace tallyhour {
namespace {

// Puts the previous key and parameters back and rewrites what the failed run touched. These writes
// are best effort: the failure that started the rollback is what gets reported.
void rollBack(ReencryptionStore& store, const std::vector<PlainRecord>& records, std::size_t rewritten,
              std::optional<SecretKey> previousKey, const std::optional<std::string>& previousParameters)
{
  store.swapKey(std::move(previousKey));
  (void)store.setParameters(previousParameters);
  // The active workspace (the first record) is written again even if its own write failed.
  const std::size_t count = std::max<std::size_t>(rewritten, 1);
  for (std::size_t i = 0; i < count && i < records.size(); ++i)
    (void)store.write(records[i], records[i].revision + 2);
}

} // namespace

[[nodiscard]] Result<void> reencryptAll(ReencryptionStore& store, std::optional<DataEncryption> next)
{
  auto records = TRY(store.readAll());

  const std::optional<std::string> previousParameters = store.parameters();
  const bool switchingOff = !next;
  if (next) {
    if (auto stored = store.setParameters(dataCryptoParamsText(next->params)); !stored)
      return stored;
  }
  std::optional<SecretKey> previousKey =
      store.swapKey(next ? std::optional<SecretKey>(std::move(next->key)) : std::nullopt);

  for (std::size_t i = 0; i < records.size(); ++i) {
    const PlainRecord& record = (records)[i];
    if (auto written = store.write(record, record.revision + 1); !written) {
      rollBack(store, records, i, std::move(previousKey), previousParameters);
      return written;
    }
  }
  if (switchingOff)
    return store.setParameters(std::nullopt);
  return {};
}

} // namespace tallyhour
