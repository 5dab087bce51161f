/*
 * Turns the stored mail settings record into a MailSettings with every text trimmed or cut to its
 * limit, the port one of three known values and the sent log bounded, and writes it back with
 * toJson. normaliseMailSettings is the read path and uses normaliseHost and normaliseSentLog. The
 * device password travels only inside the kDeviceSecretsMember object, both in and out. The checks
 * and parseRecipients work on values that are already normalised.
 */
#include "plugins/mail/mail_settings.hpp"

#include "core/base/text.hpp"
#include "core/crypto/device_secrets.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace tallyhour::mail {
namespace {

constexpr std::size_t maxSentToCharacters = 600;
constexpr std::size_t maxSentTextCharacters = 5000;
constexpr std::size_t maxSentAttachments = 5;
constexpr std::size_t maxAttachmentNameCharacters = 120;
// The instants a date can have: ±100,000,000 days around the epoch.
constexpr double maxInstant = 8.64e15;

// Missing members and members of any other type both read as the empty string, so callers cannot
// tell them from an empty text.
std::string textOf(const Json& record, std::string_view key)
{
  const auto found = record.find(key);
  return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Trims before cutting, so leading blanks do not use up the limit; the cut text is not trimmed
// again.
std::string trimmedCut(const Json& record, std::string_view key, std::size_t limit)
{
  return firstCharacters(trim(textOf(record, key)), limit);
}

bool isAsciiLetter(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c)
{
  return c >= '0' && c <= '9';
}

// The length in bytes of the white-space character at `offset`, 0 when there is none: ASCII white
// space and the Unicode spaces a pasted address may carry.
std::size_t whiteSpaceAt(std::string_view text, std::size_t offset)
{
  // Space plus the control characters tab through carriage return (9 to 13).
  const unsigned char c = static_cast<unsigned char>(text[offset]);
  if (c == ' ' || (c >= '\t' && c <= '\r'))
    return 1;
  // These are compared as UTF-8 bytes at `offset`, so the returned length is the sequence's own, 2
  // for U+00A0 and 3 for the rest.
  static constexpr std::array<std::string_view, 8> wide = {"\u00a0", "\u1680", "\u2028", "\u2029",
                                                           "\u202f", "\u205f", "\u3000", "\ufeff"};
  const auto rest = text.substr(offset);
  for (const auto space : wide)
    if (rest.starts_with(space))
      return space.size();
  // U+2000 … U+200A
  if (rest.size() >= 3 && rest[0] == '\xe2' && rest[1] == '\x80' &&
      static_cast<unsigned char>(rest[2]) >= 0x80 && static_cast<unsigned char>(rest[2]) <= 0x8a)
    return 3;
  return 0;
}

bool hasWhiteSpace(std::string_view text)
{
  for (std::size_t i = 0; i < text.size(); ++i)
    if (whiteSpaceAt(text, i) > 0)
      return true;
  return false;
}

// A host label: 1 to 63 of a–z, 0–9 and inner hyphens.
bool isHostLabel(std::string_view label)
{
  // Only lower-case letters pass, so hosts must be lower-cased first; "mail-1" passes, "-mail" and
  // an empty label fail.
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
    return false;
  return std::ranges::all_of(label,
                             [](char c) { return (c >= 'a' && c <= 'z') || isAsciiDigit(c) || c == '-'; });
}

std::optional<SentLogEntry> sentLogEntryOf(const Json& stored)
{
  if (!stored.is_object())
    return std::nullopt;
  const auto at = stored.find("at");
  const auto to = stored.find("to");
  if (at == stored.end() || !at->is_number() || to == stored.end() || !to->is_string())
    return std::nullopt;
  // NaN, infinities and instants beyond maxInstant are rejected before any conversion to
  // std::int64_t.
  const double instant = at->get<double>();
  if (!std::isfinite(instant) || std::abs(instant) > maxInstant)
    return std::nullopt;
  SentLogEntry entry;
  // Fractional instants are floored, so 1.7 becomes 1 and -1.5 becomes -2; integral numbers are
  // read directly.
  entry.at = at->is_number_float() ? static_cast<std::int64_t>(std::floor(instant)) : at->get<std::int64_t>();
  entry.to = firstCharacters(to->get<std::string>(), maxSentToCharacters);
  if (const auto subject = stored.find("subject"); subject != stored.end() && subject->is_string())
    entry.subject = firstCharacters(subject->get<std::string>(), maxSubjectCharacters);
  if (const auto text = stored.find("text"); text != stored.end() && text->is_string())
    entry.text = firstCharacters(text->get<std::string>(), maxSentTextCharacters);
  // Non-string names are skipped without counting; at most five names are kept, each cut to 120
  // characters.
  if (const auto names = stored.find("attachments"); names != stored.end() && names->is_array())
    for (const auto& name : *names)
      if (name.is_string() && entry.attachments.size() < maxSentAttachments)
        entry.attachments.push_back(firstCharacters(name.get<std::string>(), maxAttachmentNameCharacters));
  return entry;
}

} // namespace

int defaultPort(std::string_view security)
{
  return security == "ssl" ? 465 : 587;
}

std::string normaliseHost(std::string_view typed)
{
  std::string host = lowerGerman(firstCharacters(trim(typed), maxHostCharacters));
  std::size_t letters = 0;
  while (letters < host.size() && isAsciiLetter(host[letters]))
    ++letters;
  if (letters > 0 && std::string_view(host).substr(letters).starts_with("://"))
    host.erase(0, letters + 3);
  host.erase(std::min(host.find_first_of("/:"), host.size()));
  return host;
}

bool isValidHost(std::string_view host)
{
  if (host.size() < 4 || host.size() > 253)
    return false;
  const auto lastDot = host.rfind('.');
  if (lastDot == std::string_view::npos)
    return false;
  const auto top = host.substr(lastDot + 1);
  if (top.size() < 2 || top.size() > 63 ||
      !std::ranges::all_of(top, [](char c) { return c >= 'a' && c <= 'z'; }))
    return false;
  std::size_t start = 0;
  while (start < lastDot) {
    const auto dot = host.find('.', start);
    if (!isHostLabel(host.substr(start, dot - start)))
      return false;
    start = dot + 1;
  }
  // When the name starts with its only dot, as in ".com", the loop never runs and start stays 0,
  // so this rejects the empty first label.
  return start == lastDot + 1;
}

bool isValidAddress(std::string_view address)
{
  const std::string text(address);
  // The address is too long when cutting it to maxAddressCharacters characters would shorten it.
  if (firstCharacters(text, maxAddressCharacters).size() < text.size())
    return false;
  if (hasWhiteSpace(address) || address.find_first_of("<>\"") != std::string_view::npos)
    return false;
  const auto at = address.find('@');
  if (at == 0 || at == std::string_view::npos || address.find('@', at + 1) != std::string_view::npos)
    return false;
  // A dot with at least one character on either side.
  const auto domain = address.substr(at + 1);
  return domain.size() >= 3 && domain.substr(1, domain.size() - 2).find('.') != std::string_view::npos;
}

std::vector<std::string> problemFields(const MailSettings& settings)
{
  std::vector<std::string> problems;
  if (!isValidHost(settings.smtpHost))
    problems.emplace_back("smtpHost");
  if (settings.smtpUser.empty())
    problems.emplace_back("smtpUser");
  if (!isValidAddress(settings.fromAddress))
    problems.emplace_back("fromAddress");
  // ReplyTo is optional and only reported when it is filled in and not a valid address.
  if (!settings.replyTo.empty() && !isValidAddress(settings.replyTo))
    problems.emplace_back("replyTo");
  return problems;
}

std::vector<std::string> parseRecipients(std::string_view field)
{
  std::vector<std::string> recipients;
  std::string current;
  const auto flush = [&] {
    if (!current.empty() && std::ranges::find(recipients, current) == recipients.end())
      recipients.push_back(current);
    current.clear();
  };
  for (std::size_t i = 0; i < field.size();) {
    if (const auto space = whiteSpaceAt(field, i); space > 0) {
      flush();
      i += space;
    } else if (field[i] == ',' || field[i] == ';') {
      flush();
      ++i;
    } else {
      current.push_back(field[i++]);
    }
  }
  flush();
  return recipients;
}

std::map<std::string, SentLogEntry, std::less<>> normaliseSentLog(const Json& stored)
{
  std::vector<std::pair<std::string, SentLogEntry>> entries;
  if (stored.is_object())
    for (const auto& [id, value] : stored.items())
      if (auto entry = sentLogEntryOf(value))
        entries.emplace_back(id, std::move(*entry));
  // Only an over-full log is sorted, newest first by `at`; the stable sort keeps equal instants in
  // reading order, and resize drops the oldest.
  if (entries.size() > sentLogSize) {
    std::ranges::stable_sort(entries, std::ranges::greater{},
                             [](const auto& entry) { return entry.second.at; });
    entries.resize(sentLogSize);
  }
  return {std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end())};
}

MailSettings normaliseMailSettings(const Json& stored)
{
  // Anything but an object is read as an empty record, which yields the defaults: no host,
  // "starttls" and port 587.
  static const Json none = Json::object();
  const Json& record = stored.is_object() ? stored : none;
  MailSettings settings;
  settings.smtpHost = normaliseHost(textOf(record, "smtpHost"));
  // Any value but "ssl", a missing one included, becomes "starttls".
  settings.smtpSecurity = textOf(record, "smtpSecurity") == "ssl" ? "ssl" : "starttls";
  const auto port = record.find("smtpPort");
  // Only 465, 587 and 2525 are kept, whatever the security mode; any other port falls back to the
  // mode's default, so 25 with "ssl" becomes 465.
  const bool knownPort =
      port != record.end() && port->is_number() && (*port == 465 || *port == 587 || *port == 2525);
  settings.smtpPort = knownPort ? port->get<int>() : defaultPort(settings.smtpSecurity);
  settings.smtpUser = trimmedCut(record, "smtpUser", maxUserCharacters);
  settings.fromName = trimmedCut(record, "fromName", maxFromNameCharacters);
  settings.fromAddress = trimmedCut(record, "fromAddress", maxAddressCharacters);
  settings.replyTo = trimmedCut(record, "replyTo", maxAddressCharacters);
  // Templates are cut but not trimmed, so their blank lines and indentation survive.
  settings.subjectTemplate = firstCharacters(textOf(record, "subjectTemplate"), maxSubjectCharacters);
  settings.bodyTemplate = firstCharacters(textOf(record, "bodyTemplate"), maxBodyCharacters);
  if (const auto log = record.find("sentLog"); log != record.end())
    settings.sentLog = normaliseSentLog(*log);
  if (const auto secrets = record.find(kDeviceSecretsMember);
      secrets != record.end() && secrets->is_object()) {
    const std::string password = textOf(*secrets, "smtpPassword");
    // An empty or over-long password is dropped whole, not cut, leaving devicePassword unset.
    if (!password.empty() && firstCharacters(password, maxPasswordCharacters).size() == password.size())
      settings.devicePassword = password;
  }
  return settings;
}

Json toJson(const SentLogEntry& entry)
{
  Json json = {{"at", entry.at}, {"to", entry.to}};
  if (entry.subject)
    json["subject"] = *entry.subject;
  if (entry.text)
    json["text"] = *entry.text;
  // Attachments are written when any newer member is present, so an entry read with only `at` and
  // `to` is written back in that same short form.
  if (entry.subject || entry.text || !entry.attachments.empty())
    json["attachments"] = entry.attachments;
  return json;
}

Json toJson(const MailSettings& settings)
{
  Json log = Json::object();
  for (const auto& [id, entry] : settings.sentLog)
    log[id] = toJson(entry);
  Json json = {{"smtpHost", settings.smtpHost},         {"smtpPort", settings.smtpPort},
               {"smtpSecurity", settings.smtpSecurity}, {"smtpUser", settings.smtpUser},
               {"fromName", settings.fromName},         {"fromAddress", settings.fromAddress},
               {"replyTo", settings.replyTo},           {"subjectTemplate", settings.subjectTemplate},
               {"bodyTemplate", settings.bodyTemplate}, {"sentLog", std::move(log)}};
  // Written only when set, under the same member normaliseMailSettings reads it from.
  if (settings.devicePassword)
    json[std::string(kDeviceSecretsMember)] = {{"smtpPassword", *settings.devicePassword}};
  return json;
}

} // namespace tallyhour::mail
