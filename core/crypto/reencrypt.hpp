#pragma once

#include "core/base/error.hpp"
#include "core/crypto/data_key.hpp"
#include "core/crypto/primitives.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Re-encrypting all data: switching encryption on (new key), changing the password while it is on
// (new key) and switching it off (no key). Storage does the reads and writes through the interface
// below; this file holds the order of the steps and the way back when a write fails.

namespace tallyhour {

// One record as storage read it, decrypted with the key loaded at the time.
struct PlainRecord {
  std::string id; // `current`, `ws:<workspace id>` or `workspaces`
  std::int64_t revision = 0;
  std::string text; // JSON text of the plain data
};

class ReencryptionStore {
public:
  virtual ~ReencryptionStore() = default;

  // Every record to rewrite, decrypted with the loaded key: the active workspace's state first, then
  // the state of every other workspace of the registry, then the registry if it has been stored.
  // Refuses with `data-encryption-needs-indexeddb` in degraded mode and `data-encryption-no-state`
  // without a state of the active workspace; waits until no save is pending before it reads.
  [[nodiscard]] virtual Result<std::vector<PlainRecord>> readAll() = 0;

  // Writes one record at `revision`, encrypted with the loaded key, or plain while none is loaded.
  [[nodiscard]] virtual Result<void> write(const PlainRecord& record, std::int64_t revision) = 0;

  // The stored encryption parameters as their JSON text; writing nullopt removes them.
  virtual std::optional<std::string> parameters() const = 0;
  [[nodiscard]] virtual Result<void> setParameters(const std::optional<std::string>& text) = 0;

  // Loads `key` (or no key) for every later write and save, and hands back the key loaded before.
  virtual std::optional<SecretKey> swapKey(std::optional<SecretKey> key) = 0;
};

// Rewrites every record under `next` (nullopt: plain). New parameters are stored and the new key is
// loaded before the first write; when switching off, the parameters are removed only after the last
// write succeeded. If a write fails, the previous key and parameters are put back and the active
// workspace and every record already rewritten are written again under the previous key at revision
// + 2, so every record stays readable as before; the write's error is then returned.
[[nodiscard]] Result<void> reencryptAll(ReencryptionStore& store, std::optional<DataEncryption> next);

} // namespace tallyhour
