#pragma once

#include "core/base/error.hpp"
#include "core/crypto/data_key.hpp"
#include "core/crypto/primitives.hpp"
#include "core/i18n/i18n.hpp"
#include "core/json/json.hpp"

#include <string>
#include <string_view>

// The two encrypted forms of JSON data.
//
// Stored envelope (state and registry records while encryption is active):
//   {"v":1,"enc":"aes-256-gcm","iv":<Base64 of 12 bytes>,"ct":<Base64>}
// Password envelope (encrypted backups, team key files), readable by anyone with the password:
//   {"enc":"aes-256-gcm","kdf":"pbkdf2-sha256","iterations":n,"salt":<Base64>,"iv":…,"ct":…}
// `ct` is the AES-256-GCM encryption of the JSON text with the tag appended; every encryption draws a
// new nonce. Values go in and come out as JSON text, so callers serialise and parse with their own
// code. Malformed envelopes are `invalid-envelope` naming the member; a wrong key or altered bytes
// are `decryption-failed`.

namespace tallyhour {

// An object whose `enc` is "aes-256-gcm" and whose `iv` and `ct` are texts.
bool isEnvelope(const Json& value);

// An envelope that also has `kdf` "pbkdf2-sha256", a text `salt` and a finite number `iterations`.
bool isPasswordEnvelope(const Json& value);

[[nodiscard]] Result<Json> encryptData(std::string_view jsonText, const SecretKey& key);
[[nodiscard]] Result<std::string> decryptData(const Json& envelope, const SecretKey& key);

// A new salt and 310,000 iterations; `data-encryption-password-too-short` below eight characters.
// Slow (derives a key).
[[nodiscard]] Result<Json> encryptForPassword(std::string_view jsonText, std::string_view password,
                                              const I18n& i18n);

// Under the loaded data key, naming its stored salt and iteration count, so the password alone opens
// it later. `data-encryption-not-active` when no key is loaded (null).
[[nodiscard]] Result<Json> encryptWithLoadedKey(std::string_view jsonText, const DataEncryption* loaded);

// With a password the key comes from the envelope's own salt and iterations (slow); with a key it is
// used as it is (see sameParameters).
[[nodiscard]] Result<std::string> decryptPasswordEnvelope(const Json& envelope, std::string_view password);
[[nodiscard]] Result<std::string> decryptPasswordEnvelope(const Json& envelope, const SecretKey& key);

// Whether a password envelope was made with the salt and iteration count of `params`, that is, under
// the data key those parameters belong to.
bool sameParameters(const Json& envelope, const DataCryptoParams& params);

} // namespace tallyhour
