#pragma once

#include "core/crypto/primitives.hpp"
#include "core/storage/data_codec.hpp"

#include <functional>
#include <mutex>
#include <optional>

namespace tallyhour {

// The codec of a running instance: seals texts in stored envelopes while a data key is loaded and
// stores them as they are otherwise. While a key is loaded every record must be sealed: a plain one
// was not written by this program under the password (anyone who can write the data files could
// otherwise slip a state of their choosing past it), so opening refuses it. The key is swapped on
// the owner's thread while the storage writer may be sealing, hence the lock.
class DataKeyCodec final : public StoredDataCodec {
public:
  // Told, on the thread that swaps, whenever a key comes to be loaded (true) and when the loaded key
  // goes (false), e.g. to keep the process from being dumped meanwhile.
  using KeyPresence = std::function<void(bool loaded)>;

  explicit DataKeyCodec(KeyPresence presence = {}) : presence_(std::move(presence)) {}
  // A key still loaded goes with the codec, and is reported gone.
  ~DataKeyCodec() override;
  DataKeyCodec(const DataKeyCodec&) = delete;
  DataKeyCodec& operator=(const DataKeyCodec&) = delete;

  [[nodiscard]] Result<std::string> seal(std::string plain) const override;
  // An envelope without a loaded key is storageLockedError(); a wrong key or altered bytes are
  // `decryption-failed`; anything else while a key is loaded is plainRecordRefusedError(). Without a
  // key, text that is not JSON comes back unchanged for the caller to refuse.
  [[nodiscard]] Result<std::string> open(std::string stored) const override;
  // The same, except that plain texts are taken whatever the key: re-encryption reads the records of
  // a run that failed halfway, plain and sealed, to bring them all under one key.
  [[nodiscard]] Result<std::string> openAny(std::string stored) const;
  bool sealing() const override { return hasKey(); }

  // Loads `key` (or none) for every later seal and open, and hands back the key loaded before.
  std::optional<SecretKey> swapKey(std::optional<SecretKey> key);
  bool hasKey() const;
  // A copy of the loaded key, for a worker that seals or opens backups with it.
  std::optional<SecretKey> keyCopy() const;

private:
  enum class Plain { refusedUnderKey, taken };
  [[nodiscard]] Result<std::string> open(std::string stored, Plain plain) const;

  const KeyPresence presence_;
  mutable std::mutex mutex_;
  std::optional<SecretKey> key_;
};

} // namespace tallyhour
