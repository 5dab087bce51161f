#pragma once

#include "core/base/error.hpp"
#include "core/i18n/i18n.hpp"

#include <cstddef>
#include <string_view>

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

} // namespace tallyhour
