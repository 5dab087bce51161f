#pragma once

#include "connectors/error.hpp"
#include "connectors/smtp/request.hpp"

#include <optional>
#include <string>

namespace tallyhour::connectors::smtp {

// The message as it goes over the wire: headers (non-ASCII names and the subject as encoded words),
// a multipart/mixed body with the plain text first and the attachments in Base64, CRLF line ends.
// A `replyTo` that is not blank must be a valid address (`invalidRequest` / `replyTo`).
[[nodiscard]] Result<std::string> writeMessage(const Mail& mail, const std::optional<std::string>& replyTo);

} // namespace tallyhour::connectors::smtp
