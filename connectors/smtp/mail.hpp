#pragma once

#include "connectors/error.hpp"
#include "connectors/net/network_access.hpp"
#include "connectors/smtp/request.hpp"

#include <cstddef>

namespace tallyhour::connectors::smtp {

// Checks the request, writes the message and submits it over an encrypted, authenticated
// connection. The number of envelope recipients on success. Blocks for as long as the server takes,
// each connection attempt, read and write bounded by the network's time-outs.
[[nodiscard]] Result<std::size_t> mailSend(const SendRequest& request, const NetworkAccess& network = {});

// Connects and signs in with the settings, then says goodbye.
[[nodiscard]] Result<void> mailVerify(const SmtpConfig& config, const NetworkAccess& network = {});

// The message body as DATA carries it: a line beginning with "." gets a second one, and the whole
// ends with a line break so the terminating "." stands on a line of its own.
std::string dotStuff(std::string_view message);

} // namespace tallyhour::connectors::smtp
