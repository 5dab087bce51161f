#include "core/storage/app_protection.hpp"

#include "core/base/log.hpp"
#include "core/crypto/app_lock.hpp"
#include "core/crypto/passwords.hpp"
#include "core/storage/storage_keys.hpp"
#include "core/storage/storage_reencryption.hpp"

namespace tallyhour {
namespace {

std::unexpected<Error> refuse(std::string code, std::string_view textKey, const I18n& i18n,
                              TextParams params = {})
{
  return fail(std::move(code), i18n.t(textKey, params));
}

std::unexpected<Error> currentWrong(const I18n& i18n)
{
  return refuse("current-password-wrong", "security.currentWrong", i18n);
}

std::unexpected<Error> notSaved(const Error& cause, const I18n& i18n)
{
  logFailure("The app password could not be saved:", cause);
  auto error = refuse("password-not-saved", "security.saveFailed", i18n);
  error.error().details["cause"] = cause.code;
  return error;
}

EncryptionSetUp setUp(const ProtectionRecords& records)
{
  return records.encryptionSetUp() ? EncryptionSetUp::Yes : EncryptionSetUp::No;
}

} // namespace

bool ProtectionRecords::passwordSet() const
{
  return isAppPasswordSet(verifier);
}

bool ProtectionRecords::encryptionSetUp() const
{
  return isDataEncryptionSetUp(parameters);
}

[[nodiscard]] Result<std::optional<SecretKey>> unlockWithPassword(const ProtectionRecords& records,
                                                                  std::string_view password, const I18n& i18n)
{
  if (!verifyAppPassword(records.verifier, password))
    return refuse("wrong-password", "security.wrongPassword", i18n);
  auto unlocked = unlockDataKey(records.parameters, password, i18n);
  // Damaged parameters are not a wrong password: told so, the user would be led to "Reset app" and
  // lose data that a repair could still open.
  if (!unlocked && unlocked.error().code == "invalid-encryption-parameters")
    return refuse("encryption-parameters-damaged", "security.parametersDamaged", i18n);
  if (!unlocked)
    return refuse("wrong-password", "security.wrongPassword", i18n);
  if (!*unlocked)
    return std::optional<SecretKey>();
  return std::optional<SecretKey>(std::move((*unlocked)->key));
}

[[nodiscard]] Result<ProtectionChange> planSetPassword(const ProtectionRecords& records,
                                                       std::string_view current, std::string_view next,
                                                       const I18n& i18n)
{
  const bool changing = records.passwordSet();
  if (changing && !verifyAppPassword(records.verifier, current))
    return currentWrong(i18n);
  auto verifier = makeAppLockVerifier(next, setUp(records), i18n);
  if (!verifier)
    return std::unexpected(verifier.error());
  ProtectionChange change;
  change.verifier = ProtectionChange::Verifier::write;
  change.verifierText = std::move(*verifier);
  change.noticeKey = changing ? "security.passwordChanged" : "security.passwordSetNotice";
  if (records.encryptionSetUp()) {
    // The data moves to the new password; the old key is kept to move it back should the new
    // verifier fail to be stored, which would otherwise leave no password that opens everything.
    auto previous = unlockDataKey(records.parameters, current, i18n);
    if (!previous || !*previous)
      return currentWrong(i18n);
    auto key = createDataKey(next, i18n);
    if (!key)
      return std::unexpected(key.error());
    change.data = ProtectionChange::Data::encrypt;
    change.key = std::move(*key);
    change.previousKey = std::move(**previous);
  }
  return change;
}

[[nodiscard]] Result<ProtectionChange> planRemovePassword(const ProtectionRecords& records,
                                                          std::string_view current, const I18n& i18n)
{
  if (!verifyAppPassword(records.verifier, current))
    return currentWrong(i18n);
  ProtectionChange change;
  change.verifier = ProtectionChange::Verifier::remove;
  change.noticeKey = "security.passwordRemoved";
  if (records.encryptionSetUp()) {
    change.data = ProtectionChange::Data::decrypt;
    change.noticeKey = "security.passwordRemovedDecrypted";
  }
  return change;
}

[[nodiscard]] Result<ProtectionChange> planEncryption(const ProtectionRecords& records,
                                                      std::string_view current, Encryption target,
                                                      const I18n& i18n)
{
  if (!verifyAppPassword(records.verifier, current))
    return currentWrong(i18n);
  ProtectionChange change;
  if (target == Encryption::off) {
    change.noticeKey = "security.encryptionOff";
    if (records.encryptionSetUp())
      change.data = ProtectionChange::Data::decrypt;
    return change;
  }
  change.noticeKey = "security.encrypted";
  if (records.encryptionSetUp())
    return change;
  if (!checkEncryptionPassword(current, i18n))
    return refuse("data-encryption-password-too-short", "security.encryptNeedsLength", i18n,
                  {{"min", std::to_string(kEncryptionPasswordMinLength)}});
  auto key = createDataKey(current, i18n);
  if (!key)
    return std::unexpected(key.error());
  change.data = ProtectionChange::Data::encrypt;
  change.key = std::move(*key);
  return change;
}

[[nodiscard]] Result<ProtectionRecords> readProtectionRecords(KeyValueStore& settings)
{
  auto verifier = TRY(settings.get(kAppLockKey));
  auto parameters = TRY(settings.get(storage_keys::dataCrypto));
  return ProtectionRecords{std::move(verifier), std::move(parameters)};
}

Result<ProtectionRecords> AppProtection::records()
{
  auto settings = TRY(storage_.settings());
  return readProtectionRecords(*settings);
}

Result<ProtectionStatus> AppProtection::status()
{
  auto stored = TRY(records());
  const bool encryption = stored.encryptionSetUp();
  return ProtectionStatus{
      .passwordSet = stored.passwordSet(),
      .encryptionSetUp = encryption,
      .encryptionActive = encryption && codec_.hasKey(),
      .degraded = storage_.status().degraded,
      .minLength = appPasswordMinLength(setUp(stored)),
  };
}

Result<void> AppProtection::reencrypt(std::optional<DataEncryption> next)
{
  return StorageReencryption(storage_, codec_).run(std::move(next));
}

Result<std::string> AppProtection::apply(ProtectionChange change, const I18n& i18n)
{
  auto settings = storage_.settings();
  if (!settings)
    return notSaved(settings.error(), i18n);
  if (change.data != ProtectionChange::Data::keep) {
    auto done =
        reencrypt(change.data == ProtectionChange::Data::encrypt ? std::move(change.key) : std::nullopt);
    if (!done && done.error().code == "data-encryption-needs-indexeddb")
      return refuse(done.error().code, "security.encryptNeedsDatabase", i18n);
    if (!done)
      return notSaved(done.error(), i18n);
  }
  switch (change.verifier) {
  case ProtectionChange::Verifier::keep:
    break;
  case ProtectionChange::Verifier::write:
    if (auto done = (*settings)->set(kAppLockKey, change.verifierText); !done) {
      if (change.previousKey) {
        if (auto back = reencrypt(std::move(change.previousKey)); !back)
          logFailure("The data could not be moved back to the previous password:", back.error());
      }
      return notSaved(done.error(), i18n);
    }
    break;
  case ProtectionChange::Verifier::remove:
    if (auto done = (*settings)->remove(kAppLockKey); !done)
      return notSaved(done.error(), i18n);
    break;
  }
  return i18n.t(change.noticeKey);
}

Result<void> AppProtection::resetApp()
{
  if (auto cleared = storage_.clearEverything(); !cleared)
    return cleared;
  codec_.swapKey(std::nullopt);
  auto settings = TRY(storage_.settings());
  return settings->remove(kAppLockKey);
}

} // namespace tallyhour
