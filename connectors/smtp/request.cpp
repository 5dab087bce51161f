/*
 * Decodes the send request and the SMTP settings from JSON, then checks them into Server and Mail
 * values. Members reads the members of one object in turn and keeps only the first failure, as a
 * dotted path such as "request.from.address". Once that failure is recorded, later reads find
 * nothing, and result returns either the collected record or that path. Nested records and arrays
 * of records go through the same decoders with the path extended by the member's key. checkServer
 * and checkMessage then trim, bound and validate the decoded strings, returning a failure that
 * names the offending field.
 */
#include "connectors/smtp/request.hpp"

#include "connectors/net/host_rule.hpp"
#include "connectors/smtp/address.hpp"
#include "connectors/text.hpp"
#include "core/base/base64.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace tallyhour::connectors::smtp {
namespace {

// Reads the members of one JSON object, remembering the first that has the wrong type.
class Members {
public:
  // A value that is not an object fails under the path itself. After that, find returns null, so
  // no member is ever read.
  Members(const Json& object, std::string path) : object_(object), path_(std::move(path))
  {
    if (!object_.is_object())
      failed_ = path_;
  }

  // The member is required unless optional is set. A value of the wrong type fails as path.key and
  // leaves out untouched.
  void text(const char* key, std::string& out, bool optional = false)
  {
    if (const Json* value = find(key, optional)) {
      if (value->is_string())
        out = value->get<std::string>();
      else
        fail(key);
    }
  }

  // An absent or null member leaves out empty. A member that is present but not a string fails
  // through text, whose own lookup reports the type.
  void optionalText(const char* key, std::optional<std::string>& out)
  {
    std::string value;
    if (find(key, true)) {
      text(key, value);
      out = std::move(value);
    }
  }

  // Only integers from 0 to 65535 are accepted; for example, -1 and 70000 both fail.
  void port(const char* key, std::uint16_t& out)
  {
    if (const Json* value = find(key, false)) {
      if (value->is_number_integer() && value->get<std::int64_t>() >= 0 &&
          value->get<std::int64_t>() <= std::numeric_limits<std::uint16_t>::max())
        out = static_cast<std::uint16_t>(value->get<std::int64_t>());
      else
        fail(key);
    }
  }

  // Elements are appended to out. The first element that is not a string fails the whole key.
  void texts(const char* key, std::vector<std::string>& out, bool optional)
  {
    const Json* value = find(key, optional);
    if (!value)
      return;
    if (!value->is_array())
      return fail(key);
    for (const auto& element : *value) {
      if (!element.is_string())
        return fail(key);
      out.push_back(element.get<std::string>());
    }
  }

  // The array member is always optional. A failing element passes on its own nested path, such as
  // "request.attachments.filename", which carries no index.
  template <class T, class Decode> void records(const char* key, std::vector<T>& out, Decode decode)
  {
    const Json* value = find(key, true);
    if (!value)
      return;
    if (!value->is_array())
      return fail(key);
    for (const auto& element : *value) {
      auto decoded = decode(element, path_ + "." + key);
      if (!decoded) {
        failed_ = decoded.error().key;
        return;
      }
      out.push_back(std::move(*decoded));
    }
  }

  // The member is always required. A nested failure keeps its deeper path instead of the path.key
  // that fail would produce.
  template <class T, class Decode> void record(const char* key, T& out, Decode decode)
  {
    const Json* value = find(key, false);
    if (!value)
      return;
    auto decoded = decode(*value, path_ + "." + key);
    if (decoded)
      out = std::move(*decoded);
    else
      failed_ = decoded.error().key;
  }

  template <class T> Decoded<T> result(T value) const
  {
    if (failed_)
      return std::unexpected(DecodeFailure{*failed_});
    return value;
  }

private:
  // The member, or null when it is absent (or null and optional); an absent required member fails.
  const Json* find(const char* key, bool optional)
  {
    // Once a failure is recorded, every later lookup is skipped, so the first failure is the one
    // reported.
    if (failed_)
      return nullptr;
    const auto found = object_.find(key);
    // Null counts as absent only for optional members. A required member holding null is returned
    // and then fails its type check.
    if (found == object_.end() || (optional && found->is_null())) {
      if (!optional)
        fail(key);
      return nullptr;
    }
    return &*found;
  }

  void fail(const char* key)
  {
    if (!failed_)
      failed_ = path_ + "." + key;
  }

  const Json& object_;
  std::string path_;
  std::optional<std::string> failed_;
};

Decoded<Sender> decodeSender(const Json& value, const std::string& key)
{
  Sender sender;
  Members members(value, key);
  members.text("name", sender.name, true);
  members.text("address", sender.address);
  return members.result(std::move(sender));
}

Decoded<AttachmentInput> decodeAttachment(const Json& value, const std::string& key)
{
  AttachmentInput attachment;
  Members members(value, key);
  members.text("filename", attachment.filename);
  members.text("contentType", attachment.contentType);
  members.text("contentBase64", attachment.contentBase64);
  return members.result(std::move(attachment));
}

// Content types are matched exactly, so "application/PDF" or a type with parameters is refused.
constexpr std::array<std::string_view, 4> allowedContentTypes = {"application/pdf", "application/xml",
                                                                 "text/xml", "text/plain"};

// The allowed characters are ASCII letters and digits, space, hyphen, dot and underscore.
bool isFilenameCharacter(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
         c == '.' || c == '_';
}

[[nodiscard]] Result<void> checkAddresses(const std::vector<std::string>& addresses, const char* field)
{
  for (const auto& address : addresses) {
    // Each address is validated in trimmed form, the same form that trimmed stores.
    if (!isValidMailbox(trim(address)))
      return failure("invalidRequest", field);
  }
  return {};
}

std::vector<std::string> trimmed(const std::vector<std::string>& addresses)
{
  std::vector<std::string> result;
  for (const auto& address : addresses)
    result.emplace_back(trim(address));
  return result;
}

} // namespace

Decoded<SmtpConfig> decodeSmtpConfig(const Json& value, const std::string& key)
{
  SmtpConfig config;
  Members members(value, key);
  members.text("host", config.host);
  members.port("port", config.port);
  members.text("security", config.security);
  members.text("username", config.username);
  members.text("password", config.password);
  return members.result(std::move(config));
}

Decoded<SendRequest> decodeSendRequest(const Json& value, const std::string& key)
{
  SendRequest request;
  Members members(value, key);
  // The order of these reads decides which failure is reported when several members are wrong.
  members.record("smtp", request.smtp, decodeSmtpConfig);
  members.record("from", request.from, decodeSender);
  members.optionalText("replyTo", request.replyTo);
  members.texts("to", request.to, false);
  members.texts("cc", request.cc, true);
  members.texts("bcc", request.bcc, true);
  members.text("subject", request.subject);
  members.text("text", request.text);
  members.records("attachments", request.attachments, decodeAttachment);
  return members.result(std::move(request));
}

[[nodiscard]] Result<Server> checkServer(const SmtpConfig& config)
{
  Server server;
  server.host = normaliseHost(config.host);
  if (!isValidHostName(server.host))
    return failure("invalidTarget", "smtp.host");
  // Only ports 465, 587 and 2525 are accepted; any other port is an invalidTarget failure.
  if (config.port != 465 && config.port != 587 && config.port != 2525)
    return failure("invalidTarget", "smtp.port");
  server.port = config.port;
  // Only the exact lower-case strings are recognised: "ssl" selects implicit TLS and "starttls"
  // selects STARTTLS.
  if (config.security == "ssl")
    server.security = Security::implicitTls;
  else if (config.security == "starttls")
    server.security = Security::startTls;
  else
    return failure("invalidRequest", "smtp.security");
  server.username = trim(config.username);
  // The user name is trimmed and must be 1 to 320 bytes. The password is kept untrimmed and must
  // be 1 to 1024 bytes. Neither may contain control characters.
  if (server.username.empty() || server.username.size() > 320 || hasControlCharacter(server.username) ||
      config.password.empty() || config.password.size() > 1024 || hasControlCharacter(config.password))
    return failure("invalidRequest", "smtp.credentials");
  server.password = config.password;
  return server;
}

// The name is cut after its last slash or backslash, for example "C:\docs\Q3 report (final).pdf"
// gives "Q3 report -final-.pdf".
std::string sanitiseFilename(std::string_view name)
{
  const auto slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  std::string kept;
  bool inRun = false;
  for (const char c : name) {
    if (isFilenameCharacter(c))
      kept.push_back(c);
    else if (!inRun)
      kept.push_back('-');
    // inRun tracks whether the previous character was disallowed, so a run of disallowed
    // characters collapses to a single hyphen.
    inRun = !isFilenameCharacter(c);
  }
  // The name is cut to 120 bytes before the edges are stripped, so the result never exceeds 120
  // bytes.
  kept.resize(std::min<std::size_t>(kept.size(), 120));
  // Leading and trailing spaces, dots and hyphens are stripped. A name made only of those, such as
  // "../..", ends up empty.
  const auto first = kept.find_first_not_of(" .-");
  if (first == std::string::npos)
    return {};
  const auto last = kept.find_last_not_of(" .-");
  return kept.substr(first, last - first + 1);
}

[[nodiscard]] Result<Mail> checkMessage(const SendRequest& request)
{
  Mail mail;
  mail.fromAddress = trim(request.from.address);
  if (!isValidMailbox(mail.fromAddress))
    return failure("invalidRequest", "from.address");
  mail.fromName = trim(request.from.name);
  if (mail.fromName.size() > 200 || hasControlCharacter(mail.fromName))
    return failure("invalidRequest", "from.name");
  // The lists are checked in the order to, cc, bcc, and the first bad address names its own field.
  for (const auto& [addresses, field] :
       {std::pair{&request.to, "to"}, std::pair{&request.cc, "cc"}, std::pair{&request.bcc, "bcc"}}) {
    if (auto checked = checkAddresses(*addresses, field); !checked)
      return std::unexpected(checked.error());
  }
  // At least one To address is required, and at most maxRecipients (10) across all three lists.
  // Too many recipients are reported under "to".
  if (request.to.empty() || request.to.size() + request.cc.size() + request.bcc.size() > maxRecipients)
    return failure("invalidRequest", "to");
  mail.to = trimmed(request.to);
  mail.cc = trimmed(request.cc);
  mail.bcc = trimmed(request.bcc);

  mail.subject = trim(request.subject);
  const auto subjectLength = codePoints(mail.subject);
  // A subject is refused when codePoints yields nothing for it. The limit of 250 is counted in
  // code points, not bytes.
  if (mail.subject.empty() || !subjectLength || *subjectLength > 250 || hasControlCharacter(mail.subject))
    return failure("invalidRequest", "subject");
  // The body is not trimmed. It is limited to 200000 bytes, may contain no NUL byte and must pass
  // codePoints.
  if (request.text.size() > 200'000 || request.text.find('\0') != std::string::npos ||
      !codePoints(request.text))
    return failure("invalidRequest", "text");
  mail.text = request.text;

  if (request.attachments.size() > maxAttachments)
    return failure("invalidRequest", "attachments");
  std::size_t total = 0;
  for (const auto& input : request.attachments) {
    // The content type is checked before the file name and the content.
    if (std::ranges::find(allowedContentTypes, input.contentType) == allowedContentTypes.end())
      return failure("invalidRequest", "attachments.contentType");
    Attachment attachment{sanitiseFilename(input.filename), input.contentType, {}};
    if (attachment.filename.empty())
      return failure("invalidRequest", "attachments.filename");
    auto content = decodeBase64(input.contentBase64);
    // Content that fails to decode, or decodes to nothing, is refused.
    if (!content || content->empty())
      return failure("invalidRequest", "attachments.contentBase64");
    total += content->size();
    // The limit, 5 * 1024 * 1024 = 5242880 bytes, applies to decoded bytes summed over all
    // attachments. Three 2 MiB files pass the first two and fail at the third with
    // attachmentsTooLarge.
    if (total > maxAttachmentBytes)
      return failure("attachmentsTooLarge");
    attachment.content = std::move(*content);
    mail.attachments.push_back(std::move(attachment));
  }
  return mail;
}

} // namespace tallyhour::connectors::smtp
