#include "core/crypto/passwords.hpp"

#include <algorithm>
#include <string>

namespace tallyhour {
namespace {

std::size_t characterCount(std::string_view utf8)
{
  // Every code point has exactly one byte that is not a continuation byte (10xxxxxx).
  return static_cast<std::size_t>(std::ranges::count_if(
      utf8, [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
}

std::unexpected<Error> tooShort(std::string code, std::string_view textKey, std::size_t min, const I18n& i18n)
{
  auto error = fail(std::move(code), i18n.t(textKey, {{"min", std::to_string(min)}}));
  error.error().details["min"] = std::to_string(min);
  return error;
}

} // namespace

std::size_t appPasswordMinLength(EncryptionSetUp encryption)
{
  return encryption == EncryptionSetUp::Yes ? kEncryptionPasswordMinLength : kAppPasswordMinLength;
}

[[nodiscard]] Result<void> checkAppPassword(std::string_view password, EncryptionSetUp encryption,
                                            const I18n& i18n)
{
  const std::size_t min = appPasswordMinLength(encryption);
  if (characterCount(password) < min)
    return tooShort("app-password-too-short", "security.minLength", min, i18n);
  return {};
}

[[nodiscard]] Result<void> checkEncryptionPassword(std::string_view password, const I18n& i18n)
{
  if (characterCount(password) < kEncryptionPasswordMinLength)
    return tooShort("data-encryption-password-too-short", "security.passwordMinLength",
                    kEncryptionPasswordMinLength, i18n);
  return {};
}

} // namespace tallyhour
