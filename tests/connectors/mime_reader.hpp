#pragma once

// Reads a received message back with GMime, so tests compare what arrived with what was sent.

#include <optional>
#include <string>
#include <vector>

namespace tallyhour::test {

struct ReadAttachment {
  std::string filename;
  std::string contentType;
  std::string content;
};

struct ReadMessage {
  std::string from;
  std::string replyTo;
  std::string to;
  std::string cc;
  std::string bcc;
  // Decoded from encoded words.
  std::string subject;
  std::string messageId;
  bool hasDate = false;
  std::string mimeVersion;
  std::string contentType;
  std::string text;
  std::vector<ReadAttachment> attachments;
};

std::optional<ReadMessage> readMessage(const std::string& bytes);

} // namespace tallyhour::test
