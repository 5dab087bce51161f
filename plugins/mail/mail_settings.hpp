#pragma once

#include "core/json/json.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The mail plugin's settings record: what is kept, how every read is normalised, and the checks a
// record must pass before anything can be sent.
namespace tallyhour::mail {

inline constexpr std::size_t maxHostCharacters = 300;
inline constexpr std::size_t maxUserCharacters = 320;
inline constexpr std::size_t maxFromNameCharacters = 200;
inline constexpr std::size_t maxAddressCharacters = 254;
inline constexpr std::size_t maxSubjectCharacters = 250;
inline constexpr std::size_t maxBodyCharacters = 20000;
inline constexpr std::size_t maxPasswordCharacters = 1024;
inline constexpr std::size_t sentLogSize = 500;

// One invoice's last sending. Entries of older versions may lack subject, text and attachments.
struct SentLogEntry {
  std::int64_t at = 0;
  std::string to;
  std::optional<std::string> subject;
  std::optional<std::string> text;
  std::vector<std::string> attachments;
};

struct MailSettings {
  std::string smtpHost;
  int smtpPort = 587;
  std::string smtpSecurity = "starttls";
  std::string smtpUser;
  std::string fromName;
  std::string fromAddress;
  std::string replyTo;
  std::string subjectTemplate;
  std::string bodyTemplate;
  std::map<std::string, SentLogEntry, std::less<>> sentLog; // by invoice id
  // Only while the password may be kept encrypted in the workspace.
  std::optional<std::string> devicePassword;
};

// 465 for `ssl`, 587 for anything else.
int defaultPort(std::string_view security);

// The one normalisation every read passes through; anything not a record gives the defaults.
MailSettings normaliseMailSettings(const Json& stored);
Json toJson(const MailSettings& settings);
Json toJson(const SentLogEntry& entry);

// The bare host name of what was typed or pasted: trimmed, cut, lower-cased, without a scheme and
// without anything from the first `/` or `:` on.
std::string normaliseHost(std::string_view typed);

// A public host name: dotted labels and a top-level label of letters, so IP addresses and single
// labels fail.
bool isValidHost(std::string_view host);
bool isValidAddress(std::string_view address);

// The fields that keep the settings from being used, in the order they are reported: `smtpHost`,
// `smtpUser`, `fromAddress`, `replyTo`.
std::vector<std::string> problemFields(const MailSettings& settings);

// The addresses of a To or Cc field: split on white space, commas and semicolons, empties and
// repeats dropped (the first kept).
std::vector<std::string> parseRecipients(std::string_view field);

// The sent log kept: entries without a finite `at` or a text `to` dropped, the rest cut to their
// limits, of those the newest by `at`.
std::map<std::string, SentLogEntry, std::less<>> normaliseSentLog(const Json& stored);

} // namespace tallyhour::mail
