#pragma once

#include "core/storage/app_protection.hpp"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tallyhour::shell {

// Keeps the process from being dumped, and from being attached to by other programs of the same
// user, while a data key is in its memory; puts back what was set before once no key is loaded. A
// DataKeyCodec's KeyPresence. Counts the codecs holding a key, for several in one process.
void guardLoadedKey(bool loaded);

// The lock screen's and the security settings' actions, split by thread. `prepare` runs on a
// worker: it reads the stored records through a connection of its own and derives keys from the
// passwords (slow), keeping the outcome. `apply` runs on the UI thread, where storage lives, and
// carries the outcome out. The page calls the two in turn for every action.
class Security {
public:
  enum class Action { unlock, setPassword, removePassword, encryptOn, encryptOff };
  static std::optional<Action> parseAction(std::string_view name);

  Security(Storage& storage, DataKeyCodec& codec, std::filesystem::path settingsFile)
      : codec_(codec), protection_(storage, codec), settingsFile_(std::move(settingsFile))
  {
  }

  // ---- UI thread
  [[nodiscard]] Result<ProtectionStatus> status(const I18n& i18n);
  // Whether storage must wait for an unlock: an app password or data encryption is set up and
  // nobody has given the password in this run yet.
  [[nodiscard]] Result<bool> locked();
  // The notice of the change ("" for an unlock). `security-not-prepared` without a prepared action;
  // `password-not-saved` when the stored records changed since (another instance).
  [[nodiscard]] Result<std::string> apply(const I18n& i18n);
  // Forgets the key; the next start needs the password again. Storage must no longer save.
  void lock();
  [[nodiscard]] Result<void> resetApp();

  // ---- worker
  // Works the action out and keeps the outcome for apply(). Its refusal comes back at once as well,
  // so that the page can tell "The current password is wrong." before it asks the user to confirm
  // an irreversible step.
  [[nodiscard]] Result<void> prepare(Action action, std::string_view current, std::string_view password);

private:
  struct Pending {
    Action action = Action::unlock;
    ProtectionRecords seen;
    Result<std::optional<SecretKey>> key;
    Result<ProtectionChange> change;
  };

  DataKeyCodec& codec_;
  AppProtection protection_;
  const std::filesystem::path settingsFile_;
  bool unlocked_ = false; // UI thread
  // The worker words its refusals in the language the page last used.
  std::atomic<Language> language_ = Language::de;
  // Whether storage runs in degraded mode, as the page last saw it: encryption is refused there
  // before any key is derived (apply checks again).
  std::atomic<bool> degraded_ = false;

  std::mutex mutex_;
  std::optional<Pending> pending_;
};

} // namespace tallyhour::shell
