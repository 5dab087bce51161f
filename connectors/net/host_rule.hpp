#pragma once

#include <string>
#include <string_view>

namespace tallyhour::connectors {

// A server's host name as the user types it: trimmed and lower-cased before use.
std::string normaliseHost(std::string_view host);

// Whether a normalised host is a fully qualified DNS name: two labels or more of letters, digits and
// inner hyphens, and a top-level label of letters. IP addresses, single-label names such as
// localhost and a trailing dot do not pass, so the name always carries the certificate check.
bool isValidHostName(std::string_view host);

} // namespace tallyhour::connectors
