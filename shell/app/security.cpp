/*
 * Manages the app password and data encryption across two threads, and keeps a key-holding process
 * from being dumped. `prepare` reads the protection records on a worker, works out the key or
 * change, and stores the outcome in `pending_` under the mutex. `apply` later takes that outcome
 * on the UI thread, makes sure the stored records still match, and carries it out. `status` keeps
 * the page's language and the degraded flag in atomics for the worker. `unlocked_` means the
 * password was given in this run, which lets `locked` skip reading storage.
 */
#include "shell/app/security.hpp"

#include "core/storage/settings_store.hpp"

#include <sys/prctl.h>

namespace tallyhour::shell {

void guardLoadedKey(bool loaded)
{
  // The counter and the saved setting are shared by every caller in the process, so changing them
  // is serialised.
  static std::mutex mutex;
  static int holders = 0;
  static int dumpableBefore = 1;
  std::lock_guard lock(mutex);
  // Only the first holder saves the current setting and turns dumping off; with two holders,
  // dumping stays off until the second unload takes the count back to zero and restores the saved
  // value.
  if (loaded && holders++ == 0) {
    // Any nonzero answer is saved as 1.
    dumpableBefore = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 1;
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  } else if (!loaded && --holders == 0) {
    prctl(PR_SET_DUMPABLE, dumpableBefore, 0, 0, 0);
  }
}

std::optional<Security::Action> Security::parseAction(std::string_view name)
{
  // Names must match exactly, case included; anything else yields nullopt.
  static constexpr std::pair<std::string_view, Action> names[] = {
      {"unlock", Action::unlock},
      {"setPassword", Action::setPassword},
      {"removePassword", Action::removePassword},
      {"encryptOn", Action::encryptOn},
      {"encryptOff", Action::encryptOff},
  };
  for (const auto& [known, action] : names) {
    if (name == known)
      return action;
  }
  return std::nullopt;
}

Result<ProtectionStatus> Security::status(const I18n& i18n)
{
  // The language and degraded flag are stored here so `prepare` on the worker can word its
  // refusals and refuse encryption early.
  language_ = i18n.language();
  auto status = protection_.status();
  if (status)
    degraded_ = status->degraded;
  return status;
}

Result<bool> Security::locked()
{
  // Once unlocked in this run, storage is not read again.
  if (unlocked_)
    return false;
  auto records = protection_.records();
  if (!records)
    return std::unexpected(records.error());
  return records->passwordSet() || records->encryptionSetUp();
}

Result<void> Security::prepare(Action action, std::string_view current, std::string_view password)
{
  const I18n i18n(language_.load());
  Pending pending{.action = action};
  // The worker opens its own connection to the settings file instead of using the UI thread's
  // storage.
  auto settings = SettingsStore::open(settingsFile_);
  auto records = settings ? readProtectionRecords(*settings)
                          : Result<ProtectionRecords>(std::unexpected(settings.error()));
  // If the records cannot be read, both outcomes carry the error, so the action is refused
  // whatever it is.
  if (!records) {
    pending.key = std::unexpected(records.error());
    pending.change = std::unexpected(records.error());
  } else {
    // The records the plan was made from are kept so `apply` can tell whether they have changed
    // since.
    pending.seen = std::move(*records);
    const ProtectionRecords& seen = pending.seen;
    switch (action) {
    case Action::unlock:
      pending.key = unlockWithPassword(seen, password, i18n);
      break;
    case Action::setPassword:
      pending.change = planSetPassword(seen, current, password, i18n);
      break;
    case Action::removePassword:
      pending.change = planRemovePassword(seen, current, i18n);
      break;
    case Action::encryptOn:
    case Action::encryptOff:
      pending.change =
          planEncryption(seen, current, action == Action::encryptOn ? Encryption::on : Encryption::off, i18n);
      break;
    }
  }
  // Checked in the order the user can fix things: the password first, then the storage.
  if (action == Action::encryptOn && pending.change && degraded_)
    pending.change = fail("data-encryption-needs-indexeddb", i18n.t("security.encryptNeedsDatabase"));
  const bool unlock = action == Action::unlock;
  // An unlock is judged by the key it produced; every other action by its planned change.
  Result<void> outcome = (unlock ? pending.key.has_value() : pending.change.has_value())
                             ? Result<void>()
                             : std::unexpected(unlock ? pending.key.error() : pending.change.error());
  std::lock_guard lock(mutex_);
  // A later prepare replaces an earlier one that was never applied.
  pending_ = std::move(pending);
  return outcome;
}

Result<std::string> Security::apply(const I18n& i18n)
{
  language_ = i18n.language();
  std::optional<Pending> pending;
  {
    std::lock_guard lock(mutex_);
    // Taking the pending action out means each prepared action is applied at most once; a second
    // call gets `security-not-prepared`.
    pending.swap(pending_);
  }
  if (!pending)
    return fail("security-not-prepared", "No security action has been prepared");
  const bool unlock = pending->action == Action::unlock;
  if (!(unlock ? pending->key.has_value() : pending->change.has_value()))
    return std::unexpected(unlock ? pending->key.error() : pending->change.error());
  auto now = protection_.records();
  // If the records cannot be read or no longer equal those seen in `prepare`, nothing is applied.
  if (!now || *now != pending->seen)
    return fail("password-not-saved", i18n.t("security.saveFailed"));
  if (unlock) {
    protection_.loadKey(std::move(*pending->key));
    unlocked_ = true;
    return std::string();
  }
  auto notice = protection_.apply(std::move(*pending->change), i18n);
  // Whoever just changed the protection knows the password.
  if (notice)
    unlocked_ = true;
  return notice;
}

void Security::lock()
{
  // Dropping the key from the codec happens before the flags are cleared, and any prepared action
  // is dropped with it.
  codec_.swapKey(std::nullopt);
  unlocked_ = false;
  std::lock_guard lock(mutex_);
  pending_.reset();
}

Result<void> Security::resetApp()
{
  // The unlocked flag is cleared before the reset, whether or not the reset succeeds.
  unlocked_ = false;
  return protection_.resetApp();
}

} // namespace tallyhour::shell
