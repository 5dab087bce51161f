/*
 * Parses raw message bytes with GMime into a ReadMessage, so tests can compare what a server
 * received with what was sent. readMessage sets GMime up once per process, parses the bytes from a
 * memory stream, and copies the address lists, subject, message id, the presence of a date,
 * MIME-Version and the top-level content type. For a multipart body, a first child that is a text
 * part becomes the text with CRs removed; every other leaf part becomes an attachment with its
 * decoded bytes. Children that are not leaf parts, such as nested multiparts, are skipped. Owned
 * wraps GObject references so that every exit path unrefs them.
 */
#include "mime_reader.hpp"

#include <gmime/gmime.h>

#include <memory>
#include <mutex>

namespace tallyhour::test {
namespace {

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T> using Owned = std::unique_ptr<T, Unref>;

// Takes over a g_malloc'd string and frees it; null gives an empty string.
std::string owned(char* text)
{
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

std::string header(GMimeMessage* message, const char* name)
{
  // A missing header reads as an empty string, so an empty bcc means no Bcc header was found.
  const char* value = g_mime_object_get_header(GMIME_OBJECT(message), name);
  return value ? value : "";
}

std::string addresses(GMimeMessage* message, GMimeAddressType type)
{
  return owned(internet_address_list_to_string(g_mime_message_get_addresses(message, type), nullptr, FALSE));
}

std::string content(GMimePart* part)
{
  Owned<GMimeStream> output(g_mime_stream_mem_new());
  // The data wrapper writes the content with its transfer encoding undone, so Base64 attachments
  // come out as their original bytes.
  g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(part), output.get());
  const GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(output.get()));
  // Copying by length keeps NUL bytes in binary content.
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

} // namespace

std::optional<ReadMessage> readMessage(const std::string& bytes)
{
  static std::once_flag once;
  // call_once keeps g_mime_init to a single call even when tests run on several threads.
  std::call_once(once, [] { g_mime_init(); });
  Owned<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  Owned<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  Owned<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
  // Bytes that do not parse as a message give nullopt.
  if (!message)
    return std::nullopt;
  ReadMessage read;
  read.from = addresses(message.get(), GMIME_ADDRESS_TYPE_FROM);
  read.replyTo = addresses(message.get(), GMIME_ADDRESS_TYPE_REPLY_TO);
  read.to = addresses(message.get(), GMIME_ADDRESS_TYPE_TO);
  read.cc = addresses(message.get(), GMIME_ADDRESS_TYPE_CC);
  read.bcc = header(message.get(), "Bcc");
  read.subject = g_mime_message_get_subject(message.get()) ? g_mime_message_get_subject(message.get()) : "";
  read.messageId =
      g_mime_message_get_message_id(message.get()) ? g_mime_message_get_message_id(message.get()) : "";
  read.hasDate = g_mime_message_get_date(message.get()) != nullptr;
  read.mimeVersion = header(message.get(), "MIME-Version");
  GMimeObject* body = g_mime_message_get_mime_part(message.get());
  read.contentType = owned(g_mime_content_type_get_mime_type(g_mime_object_get_content_type(body)));
  if (!GMIME_IS_MULTIPART(body))
    return read;
  GMimeMultipart* multipart = GMIME_MULTIPART(body);
  for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) {
    GMimeObject* part = g_mime_multipart_get_part(multipart, i);
    if (!GMIME_IS_PART(part))
      continue;
    if (i == 0 && GMIME_IS_TEXT_PART(part)) {
      // Compared with what was sent, which uses LF.
      for (const char c : owned(g_mime_text_part_get_text(GMIME_TEXT_PART(part)))) {
        if (c != '\r')
          read.text.push_back(c);
      }
      continue;
    }
    const char* filename = g_mime_part_get_filename(GMIME_PART(part));
    read.attachments.push_back(
        {filename ? filename : "",
         owned(g_mime_content_type_get_mime_type(g_mime_object_get_content_type(part))),
         content(GMIME_PART(part))});
  }
  return read;
}

} // namespace tallyhour::test
