// Feeds arbitrary texts to the mail plugin's readers: the settings record, the recipient fields,
// the template filling and the compose requests other plugins hand over. Whatever arrives, a
// normalised record reads back unchanged, a host is bare, recipients are clean and read back the
// same, filling with no values changes nothing, and a request that passed its checks passes again
// unchanged.
#include "core/plugins/compose_request.hpp"
#include "plugins/mail/mail_settings.hpp"
#include "plugins/mail/mail_template.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace tallyhour::mail {
namespace {

void checkSettings(const Json& stored)
{
  const MailSettings settings = normaliseMailSettings(stored);
  const Json written = toJson(settings);
  if (toJson(normaliseMailSettings(written)) != written)
    __builtin_trap();
  if (settings.smtpHost.find_first_of("/:") != std::string::npos ||
      normaliseHost(settings.smtpHost) != settings.smtpHost)
    __builtin_trap();
  if (settings.smtpPort != 465 && settings.smtpPort != 587 && settings.smtpPort != 2525)
    __builtin_trap();
  if (settings.sentLog.size() > sentLogSize)
    __builtin_trap();
  // A record without problems has a host the rule accepts, so it is what the host command gets.
  if (problemFields(settings).empty() && !isValidHost(settings.smtpHost))
    __builtin_trap();
}

void checkRecipients(const std::string& field)
{
  const auto recipients = parseRecipients(field);
  std::set<std::string> distinct;
  for (const auto& address : recipients)
    if (address.empty() || address.find_first_of(",; \t\r\n") != std::string::npos ||
        !distinct.insert(address).second)
      __builtin_trap();
  std::string joined;
  for (const auto& address : recipients)
    joined += (joined.empty() ? "" : ", ") + address;
  if (parseRecipients(joined) != recipients)
    __builtin_trap();
}

void checkFilling(const std::string& text)
{
  if (fillPlaceholders(text, {}) != text)
    __builtin_trap();
  // Values without braces leave none of the known names behind.
  PlaceholderValues values;
  for (const auto name : placeholderNames)
    values.emplace(name, "x");
  const auto left = placeholdersIn({fillPlaceholders(text, values)});
  for (const auto name : placeholderNames)
    if (std::ranges::find(left, "{{" + std::string(name) + "}}") != left.end())
      __builtin_trap();
}

void checkCompose(const Json& request)
{
  const auto checked = validateComposeRequest(request);
  if (!checked)
    return;
  const auto again = validateComposeRequest(*checked);
  if (!again || *again != *checked)
    __builtin_trap();
}

} // namespace
} // namespace tallyhour::mail

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  using namespace tallyhour;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Fields arrive through JSON, so they are valid UTF-8; other bytes are no text.
  try {
    static_cast<void>(Json(text).dump());
  } catch (const Json::exception&) {
    return 0;
  }
  mail::checkRecipients(text);
  mail::checkFilling(text);
  static_cast<void>(mail::isValidAddress(text));
  static_cast<void>(mail::normaliseHost(text));
  const Json stored = Json::parse(text, nullptr, false);
  if (!stored.is_discarded()) {
    mail::checkSettings(stored);
    mail::checkSettings(Json{{"sentLog", stored}, {"deviceSecrets", stored}});
    mail::checkCompose(stored);
  }
  return 0;
}
