#pragma once

#include "core/base/error.hpp"
#include "core/crypto/data_key.hpp"
#include "core/i18n/i18n.hpp"
#include "core/storage/data_key_codec.hpp"
#include "core/storage/storage.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The app password and data encryption as the lock screen and the security settings use them.
// Every operation has a slow part that derives keys from passwords (PBKDF2, a good part of a second
// each) and runs on a worker thread from a snapshot of the stored records, and a quick part that
// changes storage and runs on the storage owner's thread.

namespace tallyhour {

inline constexpr std::string_view kAppLockKey = "tallyhour-app-lock-v1";

// The settings-store records the slow parts work from.
struct ProtectionRecords {
  std::optional<std::string> verifier;   // `tallyhour-app-lock-v1`
  std::optional<std::string> parameters; // `tallyhour-data-crypto-v1`

  bool passwordSet() const;
  bool encryptionSetUp() const;
  bool operator==(const ProtectionRecords&) const = default;
};

// Reads both records from `settings`.
[[nodiscard]] Result<ProtectionRecords> readProtectionRecords(KeyValueStore& settings);

struct ProtectionStatus {
  bool passwordSet = false;
  bool encryptionSetUp = false;
  bool encryptionActive = false; // set up and its key loaded
  bool degraded = false;         // the workspace database is not in use
  std::size_t minLength = 0;     // of a new app password
};

// What a settings operation will change, worked out by a slow part.
struct ProtectionChange {
  enum class Data { keep, encrypt, decrypt };
  enum class Verifier { keep, write, remove };

  Data data = Data::keep;
  std::optional<DataEncryption> key;         // the new key with Data::encrypt
  std::optional<DataEncryption> previousKey; // to go back to when the new verifier cannot be stored
  Verifier verifier = Verifier::keep;
  std::string verifierText; // with Verifier::write
  std::string noticeKey;    // text key of the notice on success
};

// ---- slow parts (any thread; they touch no storage)

// Unlocking at start: the app password must verify and, when data encryption is set up, the data
// key must unlock with the same password. Either failure is `wrong-password` ("Wrong password."),
// except damaged encryption parameters: `encryption-parameters-damaged`.
// The key, if encryption is set up.
[[nodiscard]] Result<std::optional<SecretKey>>
unlockWithPassword(const ProtectionRecords& records, std::string_view password, const I18n& i18n);

// Setting or changing the app password. `current-password-wrong` unless the current one verifies;
// `app-password-too-short` below the minimum. While encryption is set up the data moves to a key
// from the new password (new salt) before the verifier is written.
[[nodiscard]] Result<ProtectionChange> planSetPassword(const ProtectionRecords& records,
                                                       std::string_view current, std::string_view next,
                                                       const I18n& i18n);

// Removing the app password, decrypting the data first while encryption is set up.
[[nodiscard]] Result<ProtectionChange> planRemovePassword(const ProtectionRecords& records,
                                                          std::string_view current, const I18n& i18n);

enum class Encryption : bool { off, on };

// Switching data encryption on (a key from the current password, which must have eight
// characters) or off. Degraded mode is refused when the change is applied.
[[nodiscard]] Result<ProtectionChange> planEncryption(const ProtectionRecords& records,
                                                      std::string_view current, Encryption target,
                                                      const I18n& i18n);

// ---- quick parts (storage owner's thread)

class AppProtection {
public:
  AppProtection(Storage& storage, DataKeyCodec& codec) : storage_(storage), codec_(codec) {}

  [[nodiscard]] Result<ProtectionRecords> records();
  [[nodiscard]] Result<ProtectionStatus> status();

  // Loads the key an unlock produced, before storage is initialised.
  void loadKey(std::optional<SecretKey> key) { codec_.swapKey(std::move(key)); }

  // Carries a planned change out and answers the text key of its notice. Failures leave the data
  // readable under the password that verifies afterwards and are `password-not-saved` ("The
  // password could not be saved."), with the cause in the `cause` detail; a degraded storage is
  // `data-encryption-needs-indexeddb` with its own text.
  [[nodiscard]] Result<std::string> apply(ProtectionChange change, const I18n& i18n);

  // The lock screen's reset: erases everything storage keeps, forgets the key and removes the app
  // password.
  [[nodiscard]] Result<void> resetApp();

private:
  [[nodiscard]] Result<void> reencrypt(std::optional<DataEncryption> next);

  Storage& storage_;
  DataKeyCodec& codec_;
};

} // namespace tallyhour
