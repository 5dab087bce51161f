#pragma once

// What the host's `mail_send` does with a request a mail view was given: decoded as the bridge
// decodes it and sent over the real SMTP test server, answered as the page reports it back.

#include "connectors/smtp/mail.hpp"
#include "smtp_test_server.hpp"

#include <gtest/gtest.h>

namespace tallyhour::mail {

// `{sent: true}`, or `{failure: {error, …}}` as the host answers a failed send; an undecodable
// request fails the test.
inline Json hostMailSend(const Json& request, const tallyhour::test::SmtpTestServer& server)
{
  const auto decoded = connectors::smtp::decodeSendRequest(request, "request");
  if (!decoded) {
    ADD_FAILURE() << "undecodable request: " << decoded.error().key;
    return {{"failure", {{"error", "invalidRequest"}}}};
  }
  if (const auto sent = connectors::smtp::mailSend(*decoded, server.network()); !sent)
    return {{"failure", connectors::toJson(sent.error())}};
  return {{"sent", true}};
}

} // namespace tallyhour::mail
