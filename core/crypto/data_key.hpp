#pragma once

#include "core/base/error.hpp"
#include "core/crypto/primitives.hpp"
#include "core/i18n/i18n.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The data key and its parameters. The parameters are the JSON record kept under
// `tallyhour-data-crypto-v1` in the settings store, {"v":1,"iterations":310000,"salt":<Base64 of 16
// bytes>,"check":{"iv","ct"}}, where `check` is a fixed text of this program encrypted under the key: it
// tells a right password from a wrong one. The key itself is PBKDF2-HMAC-SHA-256 of the password and never
// leaves memory. Creating and unlocking derive the key: slow, so they run on a worker thread.

namespace tallyhour {

inline constexpr std::uint32_t kDataKeyIterations = 310'000;

struct DataCryptoParams {
  std::uint32_t iterations = kDataKeyIterations;
  std::string salt; // raw bytes
  SealedBox check;

  bool operator==(const DataCryptoParams&) const = default;
};

// The JSON text to store.
std::string dataCryptoParamsText(const DataCryptoParams& params);

// Reads stored parameters; anything malformed is `invalid-encryption-parameters` naming the member.
[[nodiscard]] Result<DataCryptoParams> parseDataCryptoParams(std::string_view text);

// Whether `stored` sets data encryption up: valid JSON with `salt`, `iterations` and `check`.
bool isDataEncryptionSetUp(std::optional<std::string_view> stored);

// A loaded data key with the parameters it was derived with.
struct DataEncryption {
  SecretKey key;
  DataCryptoParams params;
};

// A key derived from a password under a new random salt, with `kDataKeyIterations` rounds.
struct SaltedKey {
  std::string salt; // raw bytes
  SecretKey key;
};
// `data-encryption-password-too-short` below eight characters.
[[nodiscard]] Result<SaltedKey> newPasswordKey(std::string_view password, const I18n& i18n);

// A new key from `password` with a new salt, and its parameters with a freshly encrypted check.
// `data-encryption-password-too-short` below eight characters.
[[nodiscard]] Result<DataEncryption> createDataKey(std::string_view password, const I18n& i18n);

// Nothing when `stored` does not set data encryption up. Otherwise derives the key from the stored
// salt and iteration count and returns it only when it decrypts `check` to the check text; a wrong
// password is `wrong-password` ("Wrong password."), damaged parameters are
// `invalid-encryption-parameters`.
[[nodiscard]] Result<std::optional<DataEncryption>>
unlockDataKey(std::optional<std::string_view> stored, std::string_view password, const I18n& i18n);

} // namespace tallyhour
