#pragma once

#include "connectors/error.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tallyhour::connectors::smtp {

// The records as the user interface sends them, before any check.
struct SmtpConfig {
  std::string host;
  std::uint16_t port = 0;
  std::string security;
  std::string username;
  std::string password;
};

struct Sender {
  std::string name;
  std::string address;
};

struct AttachmentInput {
  std::string filename;
  std::string contentType;
  std::string contentBase64;
};

struct SendRequest {
  SmtpConfig smtp;
  Sender from;
  std::optional<std::string> replyTo;
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::vector<std::string> bcc;
  std::string subject;
  std::string text;
  std::vector<AttachmentInput> attachments;
};

// `key` names the argument (`smtp`, `request`); a failure names the offending member below it.
Decoded<SmtpConfig> decodeSmtpConfig(const Json& value, const std::string& key);
Decoded<SendRequest> decodeSendRequest(const Json& value, const std::string& key);

enum class Security { implicitTls, startTls };

// Server settings that passed the checks: the host trimmed and lower-cased, the user name trimmed.
struct Server {
  std::string host;
  std::uint16_t port = 0;
  Security security = Security::startTls;
  std::string username;
  std::string password;
};

[[nodiscard]] Result<Server> checkServer(const SmtpConfig& config);

struct Attachment {
  std::string filename;
  std::string contentType;
  std::string content;
};

// A message that passed the checks, ready to be written.
struct Mail {
  std::string fromName;
  std::string fromAddress;
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::vector<std::string> bcc;
  std::string subject;
  std::string text;
  std::vector<Attachment> attachments;
};

// Everything about the message except the reply-to address, which is checked while writing it.
[[nodiscard]] Result<Mail> checkMessage(const SendRequest& request);

// The attachment's file name as written into the message; empty when nothing usable is left.
std::string sanitiseFilename(std::string_view name);

constexpr std::size_t maxRecipients = 10;
constexpr std::size_t maxAttachments = 5;
constexpr std::size_t maxAttachmentBytes = 5 * 1024 * 1024;

} // namespace tallyhour::connectors::smtp
