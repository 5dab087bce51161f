#pragma once

#include "core/crypto/reencrypt.hpp"
#include "core/storage/data_key_codec.hpp"
#include "core/storage/storage.hpp"

#include <optional>
#include <string>

namespace tallyhour {

// Re-encryption over the workspace database and the settings store of a running storage: the
// records are the state of every workspace of the registry and the registry record, the
// parameters live under `tallyhour-data-crypto-v1`, and the key is the codec's. Runs on the
// storage owner's thread; the slow key derivation happens before, elsewhere.
class StorageReencryption final : public ReencryptionStore {
public:
  StorageReencryption(Storage& storage, DataKeyCodec& codec) : storage_(storage), codec_(codec) {}

  // Rewrites all data under `next`'s key and parameters, or plain without them (see reencryptAll),
  // then compacts the database so no replaced text stays behind. Plain states, the open
  // workspace's included, lose the plugins' device secrets. Refused with
  // `data-encryption-needs-indexeddb` in degraded mode.
  [[nodiscard]] Result<void> run(std::optional<DataEncryption> next);

  // Also reads the stored parameters, so that a failure to read them stops the run before anything
  // changes, rather than letting a way back remove parameters that were there.
  [[nodiscard]] Result<std::vector<PlainRecord>> readAll() override;
  [[nodiscard]] Result<void> write(const PlainRecord& record, std::int64_t revision) override;
  std::optional<std::string> parameters() const override { return parameters_; }
  [[nodiscard]] Result<void> setParameters(const std::optional<std::string>& text) override;
  std::optional<SecretKey> swapKey(std::optional<SecretKey> key) override
  {
    return codec_.swapKey(std::move(key));
  }

private:
  // The text to write for `record`: a state written plain goes without the plugins' device secrets.
  [[nodiscard]] Result<std::string> textToStore(const PlainRecord& record) const;

  Storage& storage_;
  DataKeyCodec& codec_;
  std::optional<std::string> parameters_;
};

} // namespace tallyhour
