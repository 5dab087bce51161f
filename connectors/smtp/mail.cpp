/*
 * Sends one message, or only checks the settings, over an SMTP conversation. connect resolves,
 * builds TLS settings and opens the stream; Conversation::open reads the greeting, sends EHLO,
 * secures the link and authenticates; send then issues MAIL FROM, RCPT TO per recipient and DATA.
 * Each failure becomes a Failure code chosen by the Phase it happened in.
 */
#include "connectors/smtp/mail.hpp"

#include "connectors/net/sigpipe_block.hpp"
#include "connectors/net/stream.hpp"
#include "connectors/smtp/message.hpp"
#include "connectors/smtp/reply.hpp"
#include "connectors/text.hpp"
#include "core/base/base64.hpp"

#include <openssl/crypto.h>

#include <algorithm>

namespace tallyhour::connectors::smtp {
namespace {

// Where in the conversation a failure happened decides its code.
enum class Phase {
  // Connecting, the greeting and the first EHLO.
  connecting,
  // STARTTLS and the EHLO after it.
  upgrading,
  authenticating,
  sending,
};

// An exchange that went wrong before any reply could be judged.
enum class Fault { unparsable, tls, io };

template <class T> using Exchange = std::expected<T, Fault>;

Fault faultOf(StreamFault fault)
{
  switch (fault) {
  case StreamFault::tls:
    return Fault::tls;
  case StreamFault::overlong:
    return Fault::unparsable;
  case StreamFault::timeout:
  case StreamFault::network:
    break;
  }
  return Fault::io;
}

// TLS faults are tlsFailed in any phase; otherwise anything up to the first EHLO is connectFailed,
// and later an unreadable reply is protocolError while a broken or timed-out link is
// connectionLost.
Failure classify(Fault fault, Phase phase)
{
  if (fault == Fault::tls)
    return {"tlsFailed"};
  if (phase == Phase::connecting)
    return {"connectFailed"};
  return {fault == Fault::unparsable ? "protocolError" : "connectionLost"};
}

// A server's prompt (AUTH LOGIN asks for the user name or the password) in lower case; anything but
// strict Base64 reads as no prompt.
std::string decodeChallenge(std::string_view text)
{
  // Example: a prompt decoding to "Password:" gives "password:"; invalid Base64 gives an empty
  // string.
  return toLowerAscii(decodeBase64(text).value_or(""));
}

// Wipes what held a secret before its memory is given back.
class Secret {
public:
  explicit Secret(std::string text) : text_(std::move(text)) {}
  // OPENSSL_cleanse overwrites the bytes in a way the compiler does not drop; copying is deleted
  // so this class makes no second copy.
  ~Secret() { OPENSSL_cleanse(text_.data(), text_.size()); }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  const std::string& text() const { return text_; }

private:
  std::string text_;
};

constexpr int maxLoginChallenges = 10;

// Holds a reference to the server settings, which must outlive it; open must succeed before send,
// and extensions_ keeps what the last EHLO announced.
class Conversation {
public:
  Conversation(Stream stream, const Server& server) : stream_(std::move(stream)), server_(server) {}

  [[nodiscard]] Result<void> open(const TlsContext& tls)
  {
    // With implicit TLS the handshake comes before the server speaks, so even the greeting is read
    // encrypted.
    if (server_.security == Security::implicitTls) {
      if (auto secured = stream_.startTls(tls, server_.host); !secured)
        return std::unexpected(classify(faultOf(secured.error()), Phase::connecting));
    }
    if (auto greeting = expectPositive(read(), Phase::connecting, "protocolError"); !greeting)
      return std::unexpected(greeting.error());
    auto hello = ehlo(Phase::connecting);
    if (!hello)
      return std::unexpected(hello.error());
    if (server_.security == Security::startTls) {
      if (!hello->startTls)
        return failure("tlsUnavailable");
      if (auto upgraded = upgrade(tls); !upgraded)
        return std::unexpected(upgraded.error());
      // EHLO is repeated because what the server announced in the clear may differ under TLS.
      hello = ehlo(Phase::upgrading);
      if (!hello)
        return std::unexpected(hello.error());
    }
    // Credentials never travel in the clear, whatever the server announced.
    if (!stream_.encrypted())
      return failure("tlsFailed");
    extensions_ = *hello;
    return authenticate();
  }

  [[nodiscard]] Result<void> send(const Mail& mail, const std::string& message)
  {
    // Any byte above 0x7F makes the message 8-bit; BODY=8BITMIME is added only when the server
    // announced it.
    const bool eightBit =
        std::ranges::any_of(message, [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
    std::string from = "MAIL FROM:<" + mail.fromAddress + ">";
    if (eightBit && extensions_.eightBitMime)
      from += " BODY=8BITMIME";
    if (auto accepted = command(from, Phase::sending, "senderRejected"); !accepted)
      return accepted;
    for (const auto* list : {&mail.to, &mail.cc, &mail.bcc}) {
      for (const auto& recipient : *list) {
        auto accepted = command("RCPT TO:<" + recipient + ">", Phase::sending, "recipientRejected");
        // Only a refusal names the recipient; an I/O failure keeps its own code.
        if (!accepted && accepted.error().code == "recipientRejected")
          accepted.error().recipient = recipient;
        if (!accepted)
          return accepted;
      }
    }
    // DATA needs exactly 354; any other code, even a positive one, is sendFailed.
    if (auto ready = exchange("DATA", Phase::sending); !ready)
      return std::unexpected(ready.error());
    else if (ready->code != 354)
      return failure("sendFailed");
    // dotStuff always ends in CRLF, so the appended dot sits on a line of its own and ends the
    // data.
    if (auto written = stream_.write(dotStuff(message) + ".\r\n"); !written)
      return std::unexpected(classify(faultOf(written.error()), Phase::sending));
    return expectPositive(read(), Phase::sending, "sendFailed");
  }

  // The answer does not matter: the work is done, or already failed.
  void quit()
  {
    if (stream_.write("QUIT\r\n"))
      (void)read();
  }

private:
  // Reads lines until the parser has a whole reply, possibly spanning several lines; a line over
  // maxReplyLine becomes unparsable.
  Exchange<Reply> read()
  {
    ReplyParser parser;
    for (;;) {
      auto line = stream_.readLine(maxReplyLine);
      if (!line)
        return std::unexpected(faultOf(line.error()));
      switch (parser.add(*line)) {
      case ReplyParser::Status::complete:
        return parser.take();
      case ReplyParser::Status::unparsable:
        return std::unexpected(Fault::unparsable);
      case ReplyParser::Status::needMore:
        break;
      }
    }
  }

  [[nodiscard]] Result<Reply> exchange(const std::string& line, Phase phase)
  {
    if (auto written = stream_.write(line + "\r\n"); !written)
      return std::unexpected(classify(faultOf(written.error()), phase));
    auto reply = read();
    if (!reply)
      return std::unexpected(classify(reply.error(), phase));
    return std::move(*reply);
  }

  // `refusal` is the code of an error reply at this point of the conversation.
  [[nodiscard]] Result<void> expectPositive(Exchange<Reply> reply, Phase phase, const char* refusal)
  {
    if (!reply)
      return std::unexpected(classify(reply.error(), phase));
    if (!reply->positive())
      return failure(refusal);
    return {};
  }

  [[nodiscard]] Result<void> command(const std::string& line, Phase phase, const char* refusal)
  {
    auto reply = exchange(line, phase);
    if (!reply)
      return std::unexpected(reply.error());
    if (!reply->positive())
      return failure(refusal);
    return {};
  }

  [[nodiscard]] Result<Extensions> ehlo(Phase phase)
  {
    auto reply = exchange("EHLO localhost", phase);
    if (!reply)
      return std::unexpected(reply.error());
    // A refused first EHLO is protocolError; a refused EHLO after STARTTLS is tlsFailed.
    if (!reply->positive())
      return failure(phase == Phase::connecting ? "protocolError" : "tlsFailed");
    return parseExtensions(*reply);
  }

  [[nodiscard]] Result<void> upgrade(const TlsContext& tls)
  {
    if (auto accepted = command("STARTTLS", Phase::upgrading, "tlsFailed"); !accepted)
      return accepted;
    // Anything the server sent before the handshake could be injected by whoever sits in the
    // middle and would be taken as if it came over TLS.
    if (stream_.buffered() > 0)
      return failure("protocolError");
    if (auto secured = stream_.startTls(tls, server_.host); !secured)
      return std::unexpected(classify(faultOf(secured.error()), Phase::upgrading));
    return {};
  }

  [[nodiscard]] Result<void> authenticate()
  {
    if (extensions_.authPlain)
      return authenticatePlain();
    if (extensions_.authLogin)
      return authenticateLogin();
    return failure("authUnsupported");
  }

  [[nodiscard]] Result<void> authenticatePlain()
  {
    const Secret credentials(encodeBase64(std::string(1, '\0') + server_.username + '\0' + server_.password));
    auto reply = exchange("AUTH PLAIN " + credentials.text(), Phase::authenticating);
    // A server that wants the response on a line of its own asks with an empty challenge.
    if (reply && reply->code == 334)
      reply = exchange(credentials.text(), Phase::authenticating);
    if (!reply)
      return std::unexpected(reply.error());
    if (!reply->positive())
      return failure("authFailed");
    return {};
  }

  [[nodiscard]] Result<void> authenticateLogin()
  {
    auto reply = exchange("AUTH LOGIN", Phase::authenticating);
    bool userSent = false;
    // A prompt with "pass" gets the password; otherwise the first answer is the user name and
    // later ones the password unless the prompt mentions "user". Two unreadable prompts thus get
    // user, then password.
    for (int challenges = 0; reply && reply->code == 334; ++challenges) {
      // The eleventh prompt ends the attempt as protocolError.
      if (challenges == maxLoginChallenges)
        return failure("protocolError");
      const std::string challenge = decodeChallenge(reply->lines.front());
      const bool wantsPassword = challenge.find("pass") != std::string::npos ||
                                 (userSent && challenge.find("user") == std::string::npos);
      const Secret answer(encodeBase64(wantsPassword ? server_.password : server_.username));
      userSent = userSent || !wantsPassword;
      reply = exchange(answer.text(), Phase::authenticating);
    }
    if (!reply)
      return std::unexpected(reply.error());
    if (!reply->positive())
      return failure("authFailed");
    return {};
  }

  Stream stream_;
  const Server& server_;
  Extensions extensions_;
};

[[nodiscard]] Result<Conversation> connect(const Server& server, const NetworkAccess& network)
{
  const auto endpoints = network.resolve(server.host, server.port);
  if (!endpoints)
    return failure("hostNotFound");
  // Bad trust anchors fail as tlsFailed before any connection is made.
  const auto tls = TlsContext::create(network.trustAnchorsPem);
  if (!tls)
    return failure("tlsFailed");
  auto stream = Stream::connect(*endpoints, network.connectTimeout, network.ioTimeout);
  if (!stream)
    return failure("connectFailed");
  Conversation conversation(std::move(*stream), server);
  if (auto opened = conversation.open(*tls); !opened)
    return std::unexpected(opened.error());
  return conversation;
}

} // namespace

// Doubles a dot at each line start so no line can end the data early. Example: "a\r\n.b" becomes
// "a\r\n..b\r\n". Only LF marks a line start.
std::string dotStuff(std::string_view message)
{
  std::string stuffed;
  stuffed.reserve(message.size() + message.size() / 64 + 2);
  bool lineStart = true;
  for (const char c : message) {
    if (lineStart && c == '.')
      stuffed.push_back('.');
    stuffed.push_back(c);
    lineStart = c == '\n';
  }
  if (!stuffed.ends_with("\r\n"))
    stuffed += "\r\n";
  return stuffed;
}

// Returns the count of To, Cc and Bcc entries, duplicates included; any refused recipient fails
// the whole send.
[[nodiscard]] Result<std::size_t> mailSend(const SendRequest& request, const NetworkAccess& network)
{
  auto mail = checkMessage(request);
  if (!mail)
    return std::unexpected(mail.error());
  auto message = writeMessage(*mail, request.replyTo);
  if (!message)
    return std::unexpected(message.error());
  auto server = checkServer(request.smtp);
  if (!server)
    return std::unexpected(server.error());

  // Declared before the conversation, the guard is destroyed after it, so it covers QUIT and the
  // stream's closing.
  const SigpipeBlock sigpipe;
  auto conversation = connect(*server, network);
  if (!conversation)
    return std::unexpected(conversation.error());
  if (auto sent = conversation->send(*mail, *message); !sent)
    return std::unexpected(sent.error());
  conversation->quit();
  return mail->to.size() + mail->cc.size() + mail->bcc.size();
}

// Connects, secures and authenticates, then quits without sending anything.
[[nodiscard]] Result<void> mailVerify(const SmtpConfig& config, const NetworkAccess& network)
{
  auto server = checkServer(config);
  if (!server)
    return std::unexpected(server.error());
  const SigpipeBlock sigpipe;
  auto conversation = connect(*server, network);
  if (!conversation)
    return std::unexpected(conversation.error());
  conversation->quit();
  return {};
}

} // namespace tallyhour::connectors::smtp
