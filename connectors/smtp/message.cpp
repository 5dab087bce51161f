/*
 * Builds the outgoing message for a checked Mail with GMime and returns it as one string of bytes.
 * writeMessage initialises the library once and adds the From, optional Reply-To, To and Cc
 * headers, the subject, the date and a message id. It then assembles a multipart/mixed body, with
 * the text part first and each attachment after it, and writes the whole into a memory stream with
 * CRLF line ends. GMime objects are held by Owned, and each Owned drops one reference when it is
 * destroyed. Bcc addresses never appear in the written message.
 */
#include "connectors/smtp/message.hpp"

#include "connectors/smtp/address.hpp"
#include "connectors/text.hpp"

#include <gmime/gmime.h>

#include <memory>
#include <mutex>

namespace tallyhour::connectors::smtp {
namespace {

// The deleter for Owned drops only the holder's reference and does not free outright. An object
// that something else still references, such as a part already added to a multipart, stays alive.
struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T> using Owned = std::unique_ptr<T, Unref>;

// g_mime_init has to run before any other GMime call. call_once makes the first writeMessage on
// any thread do it, and do it exactly once.
void initialiseGmime()
{
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

// Text in its canonical form: every line end CRLF, also inside Base64 where the writer does not
// touch them.
std::string canonicalLineEnds(std::string_view text)
{
  std::string result;
  // This reserves about one spare byte per 32 input bytes, for the lone "\r" or "\n" characters
  // that each grow into two bytes.
  result.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone "\r", a lone "\n" and the pair "\r\n" each become one "\r\n". For example,
    // "a\nb\r\nc\r" becomes "a\r\nb\r\nc\r\n".
    if (text[i] == '\r' || text[i] == '\n') {
      result += "\r\n";
      // Skipping the "\n" that follows a "\r" keeps a CRLF pair from turning into two line ends.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
    } else {
      result.push_back(text[i]);
    }
  }
  return result;
}

Owned<GMimeObject> textPart(const std::string& text)
{
  // The text goes in as UTF-8 bytes: setting it as text would let the writer convert it to another
  // character set of its choice.
  const std::string lines = canonicalLineEnds(text);
  Owned<GMimeTextPart> part(g_mime_text_part_new_with_subtype("plain"));
  g_mime_object_set_content_type_parameter(GMIME_OBJECT(part.get()), "charset", "utf-8");
  Owned<GMimeStream> content(g_mime_stream_mem_new_with_buffer(lines.data(), lines.size()));
  Owned<GMimeDataWrapper> wrapper(
      g_mime_data_wrapper_new_with_stream(content.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(GMIME_PART(part.get()), wrapper.get());
  // Seven bits keep the message intact through servers without 8BITMIME.
  g_mime_part_set_content_encoding(
      GMIME_PART(part.get()),
      g_mime_part_get_best_content_encoding(GMIME_PART(part.get()), GMIME_ENCODING_CONSTRAINT_7BIT));
  // release hands the single reference over to the returned holder, typed as the base object.
  return Owned<GMimeObject>(GMIME_OBJECT(part.release()));
}

Owned<GMimeObject> attachmentPart(const Attachment& attachment)
{
  // If a type parses without both a media type and a subtype, for example "pdf", the caller gets
  // null back and rejects the request under attachments.contentType.
  Owned<GMimeContentType> type(g_mime_content_type_parse(nullptr, attachment.contentType.c_str()));
  if (!type || !g_mime_content_type_get_media_type(type.get()) ||
      !g_mime_content_type_get_media_subtype(type.get()))
    return nullptr;
  Owned<GMimePart> part(g_mime_part_new());
  g_mime_object_set_content_type(GMIME_OBJECT(part.get()), type.get());
  g_mime_object_set_disposition(GMIME_OBJECT(part.get()), GMIME_DISPOSITION_ATTACHMENT);
  g_mime_part_set_filename(part.get(), attachment.filename.c_str());
  Owned<GMimeStream> content(
      g_mime_stream_mem_new_with_buffer(attachment.content.data(), attachment.content.size()));
  Owned<GMimeDataWrapper> wrapper(
      g_mime_data_wrapper_new_with_stream(content.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(part.get(), wrapper.get());
  // Attachments are always sent as Base64, whatever their bytes are, so binary content also stays
  // within seven bits.
  g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
  return Owned<GMimeObject>(GMIME_OBJECT(part.release()));
}

std::string domainOf(const std::string& address)
{
  return address.substr(address.rfind('@') + 1);
}

} // namespace

// A replyTo that is absent, empty or only whitespace adds no header. Otherwise the trimmed form
// must be a valid mailbox, and that trimmed form is what gets written.
[[nodiscard]] Result<std::string> writeMessage(const Mail& mail, const std::optional<std::string>& replyTo)
{
  initialiseGmime();
  const std::string_view reply = replyTo ? trim(*replyTo) : std::string_view{};
  if (!reply.empty() && !isValidMailbox(reply))
    return failure("invalidRequest", "replyTo");

  Owned<GMimeMessage> message(g_mime_message_new(TRUE));
  // An empty fromName passes null, so the From header carries the bare address.
  g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_FROM,
                             mail.fromName.empty() ? nullptr : mail.fromName.c_str(),
                             mail.fromAddress.c_str());
  if (!reply.empty())
    g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_REPLY_TO, nullptr,
                               std::string(reply).c_str());
  // Only To and Cc become headers; mail.bcc is not read anywhere in this function.
  for (const auto& address : mail.to)
    g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_TO, nullptr, address.c_str());
  for (const auto& address : mail.cc)
    g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_CC, nullptr, address.c_str());
  g_mime_message_set_subject(message.get(), mail.subject.c_str(), "utf-8");
  std::unique_ptr<GDateTime, decltype(&g_date_time_unref)> now(g_date_time_new_now_local(),
                                                               g_date_time_unref);
  g_mime_message_set_date(message.get(), now.get());
  // The sender's domain becomes the right-hand side of the message id. The string GLib allocates
  // for it is released with g_free.
  std::unique_ptr<char, decltype(&g_free)> id(
      g_mime_utils_generate_message_id(domainOf(mail.fromAddress).c_str()), g_free);
  g_mime_message_set_message_id(message.get(), id.get());

  Owned<GMimeMultipart> body(g_mime_multipart_new_with_subtype("mixed"));
  // The text part is a temporary that gives up its reference after this call, so it is the
  // multipart's own reference that keeps the part alive.
  g_mime_multipart_add(body.get(), textPart(mail.text).get());
  for (const auto& attachment : mail.attachments) {
    auto part = attachmentPart(attachment);
    // One bad content type stops the whole message, and no partial message is returned.
    if (!part)
      return failure("invalidRequest", "attachments.contentType");
    g_mime_multipart_add(body.get(), part.get());
  }
  g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(body.get()));

  std::unique_ptr<GMimeFormatOptions, decltype(&g_mime_format_options_free)> options(
      g_mime_format_options_new(), g_mime_format_options_free);
  // The DOS newline format makes the writer end header and boundary lines with CRLF, matching the
  // CRLF already put into the text part.
  g_mime_format_options_set_newline_format(options.get(), GMIME_NEWLINE_FORMAT_DOS);
  Owned<GMimeStream> output(g_mime_stream_mem_new());
  // A negative result from the writer is reported as invalidRequest on body.
  if (g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), options.get(), output.get()) < 0)
    return failure("invalidRequest", "body");
  const GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(output.get()));
  // The byte array belongs to the memory stream, so its bytes are copied into the string before
  // output releases the stream.
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

} // namespace tallyhour::connectors::smtp
