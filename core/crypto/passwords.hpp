#pragma once

#include "core/base/error.hpp"
#include "core/i18n/i18n.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How long passwords must be. Lengths count characters (Unicode code points), not bytes.

namespace tallyhour {

enum class EncryptionSetUp : bool { No, Yes };

inline constexpr std::size_t kAppPasswordMinLength = 4;
inline constexpr std::size_t kEncryptionPasswordMinLength = 8;

// The app password may be short while it only locks the window; once data encryption is set up it
// is also the encryption password.
std::size_t appPasswordMinLength(EncryptionSetUp encryption);

// `app-password-too-short` with the translated text when too short.
[[nodiscard]] Result<void> checkAppPassword(std::string_view password, EncryptionSetUp encryption,
                                            const I18n& i18n);

// `data-encryption-password-too-short` with the translated text when shorter than eight characters.
[[nodiscard]] Result<void> checkEncryptionPassword(std::string_view password, const I18n& i18n);

// The password fields of a form while the user types them.
struct PasswordDraft {
  std::string current;
  std::string next;
  std::string repeat;
};

// What a password form asks for: a new app password in the security settings, a new secret in the
// password prompt (asked twice, as long as an encryption password), or an existing secret opened
// with the prompt (any password).
enum class PasswordPurpose : std::uint8_t { appPassword, newSecret, openSecret };

// What the form shows under its fields (nothing for fields still empty) and which of its buttons
// may be used. `canUseCurrent` is for removing the app password and the encryption switch.
struct PasswordDraftView {
  std::vector<std::string> problems;
  bool canSubmit = false;
  bool canUseCurrent = false;
};

// `passwordSet` and `encryption` describe the app password as it stands; they only matter for
// `appPassword`.
PasswordDraftView judgePasswordDraft(const PasswordDraft& draft, PasswordPurpose purpose, bool passwordSet,
                                     EncryptionSetUp encryption, const I18n& i18n);

} // namespace tallyhour
