#pragma once

#include "core/base/error.hpp"
#include "core/crypto/passwords.hpp"
#include "core/i18n/i18n.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The app password's verifier: the JSON record kept under `tallyhour-app-lock-v1` in the settings store,
// {"v":1,"iterations":210000,"salt":<Base64 of 16 bytes>,"hash":<Base64 of 32 bytes>}, where `hash` is
// PBKDF2-HMAC-SHA-256 of the password. These functions make and read the record; the caller keeps it
// (removing the app password is removing that key). Making and verifying derive a key: slow, so they
// run on a worker thread.

namespace tallyhour {

inline constexpr std::uint32_t kAppLockIterations = 210'000;

// A new verifier (new salt) as the JSON text to store. `app-password-too-short` when the password has
// fewer than 4 characters, or fewer than 8 once data encryption is set up.
[[nodiscard]] Result<std::string> makeAppLockVerifier(std::string_view password, EncryptionSetUp encryption,
                                                      const I18n& i18n);

// Whether `stored` sets an app password: valid JSON with a non-empty `hash`, `salt` and `iterations`.
bool isAppPasswordSet(std::optional<std::string_view> stored);

// True when no app password is set. Otherwise derives with the stored salt and iteration count and
// compares with `hash` in constant time. A verifier that sets a password but cannot be read (a
// damaged salt or hash) accepts no password at all: the lock stays shut rather than open.
bool verifyAppPassword(std::optional<std::string_view> stored, std::string_view password);

} // namespace tallyhour
