#pragma once

#include "core/crypto/primitives.hpp"
#include "core/storage/data_codec.hpp"

#include <mutex>
#include <optional>

namespace tallyhour {

// The codec of a running instance: seals texts in stored envelopes while a data key is loaded and
// stores them as they are otherwise. Opening takes plain texts as they are whatever the key, so a
// workspace written before encryption was switched on (or after it was switched off) stays
// readable; an envelope needs the key. The key is swapped on the owner's thread while the storage
// writer may be sealing, hence the lock.
class DataKeyCodec final : public StoredDataCodec {
public:
  Result<std::string> seal(std::string plain) const override;
  // An envelope without a loaded key is storageLockedError(); a wrong key or altered bytes are
  // `decryption-failed`. Text that is not JSON comes back unchanged for the caller to refuse.
  Result<std::string> open(std::string stored) const override;

  // Loads `key` (or none) for every later seal and open, and hands back the key loaded before.
  std::optional<SecretKey> swapKey(std::optional<SecretKey> key);
  bool hasKey() const;

private:
  mutable std::mutex mutex_;
  std::optional<SecretKey> key_;
};

} // namespace tallyhour
