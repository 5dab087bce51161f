#pragma once

#include <string_view>

namespace tallyhour::connectors::smtp {

// Whether trimmed text is one mailbox address (local part "@" domain) that SMTP and the message
// headers carry unchanged: a dot-atom or quoted local part of at most 64 characters, a host name or
// an address literal as the domain, at most 254 bytes and no control characters in all.
bool isValidMailbox(std::string_view address);

} // namespace tallyhour::connectors::smtp
