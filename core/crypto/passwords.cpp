/*
 * Checks password lengths in characters and works out the live feedback of a password form. The
 * checks and the form judgement all count code points with characterCount, and the too-short
 * errors carry the minimum both in the translated text and in a `min` detail. The app password's
 * minimum depends on whether data encryption is set up, and the new-secret form always uses the
 * encryption minimum.
 */
#include "core/crypto/passwords.hpp"

#include <algorithm>
#include <string>

namespace tallyhour {
namespace {

// For example "é", encoded as two bytes, counts as one character, because only its lead byte is
// not a continuation byte.
std::size_t characterCount(std::string_view utf8)
{
  // Every code point has exactly one byte that is not a continuation byte (10xxxxxx).
  return static_cast<std::size_t>(std::ranges::count_if(
      utf8, [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
}

std::unexpected<Error> tooShort(std::string code, std::string_view textKey, std::size_t min, const I18n& i18n)
{
  // The minimum is passed twice: as the translation's `min` parameter and as a detail the caller
  // can read.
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

PasswordDraftView judgePasswordDraft(const PasswordDraft& draft, PasswordPurpose purpose, bool passwordSet,
                                     EncryptionSetUp encryption, const I18n& i18n)
{
  PasswordDraftView view;
  if (purpose == PasswordPurpose::openSecret) {
    // Opening a secret needs only some text: no length rule and no repeat.
    view.canSubmit = !draft.next.empty();
    return view;
  }
  const bool settings = purpose == PasswordPurpose::appPassword;
  const std::size_t min = settings ? appPasswordMinLength(encryption) : kEncryptionPasswordMinLength;
  const bool longEnough = characterCount(draft.next) >= min;
  // A field that is still empty shows no problem, yet the form cannot be submitted, because
  // longEnough is false.
  if (!draft.next.empty() && !longEnough)
    view.problems.push_back(i18n.t(settings ? "security.minLength" : "security.passwordMinLength",
                                   {{"min", std::to_string(min)}}));
  // The mismatch shows only once something has been typed into the repeat field.
  if (!draft.repeat.empty() && draft.repeat != draft.next)
    view.problems.push_back(i18n.t(settings ? "security.mismatch" : "security.promptMismatch"));
  view.canSubmit = longEnough && draft.next == draft.repeat;
  if (settings) {
    // This does not depend on the new password fields.
    view.canUseCurrent = passwordSet && !draft.current.empty();
    view.canSubmit = view.canSubmit && (!passwordSet || !draft.current.empty());
  }
  return view;
}

} // namespace tallyhour
