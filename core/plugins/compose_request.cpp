/*
 * Checks and normalises the mail request one plugin passes to the composing plugin, and the result
 * that comes back. validateComposeRequest goes through the rules in a fixed order: recipients,
 * subject, text, attachment count, each attachment, total decoded size, then ref and returnParams.
 * It stops at the first rule broken and otherwise builds a new object with only the seven known
 * keys. The request and the result both clean their addresses with cleanRecipients.
 */
#include "core/plugins/compose_request.hpp"

#include "core/base/text.hpp"
#include "core/plugins/json_fields.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace tallyhour {
namespace {

[[nodiscard]] Result<Json> refuseCompose(std::string message)
{
  return fail("invalidComposeRequest", std::move(message));
}

// Trimmed texts of a list, empties and repeats dropped (the first kept); anything but a text is
// ignored.
Json cleanRecipients(const Json& list)
{
  Json cleaned = Json::array();
  // Anything that is not an array cleans to an empty list, which the request then refuses for want
  // of recipients.
  if (!list.is_array())
    return cleaned;
  for (const Json& item : list) {
    if (!item.is_string())
      continue;
    std::string address = trim(item.get_ref<const std::string&>());
    // Repeats are matched on the exact trimmed text, so "A@x" and "a@x" are both kept.
    if (!address.empty() && std::ranges::find(cleaned, Json(address)) == cleaned.end())
      cleaned.push_back(std::move(address));
  }
  return cleaned;
}

std::size_t characterCount(std::string_view text)
{
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é" (two bytes) counts
  // as one character.
  return static_cast<std::size_t>(std::ranges::count_if(
      text, [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
}

[[nodiscard]] Result<Json> cleanAttachment(const Json& attachment, std::size_t index)
{
  // The index in the message is the attachment's zero-based place in the given list.
  const auto invalid = [index] {
    return refuseCompose("composeMail attachment " + std::to_string(index) + " is invalid");
  };
  if (!attachment.is_object())
    return invalid();
  const std::string filename = trim(stringOf(attachment, "filename"));
  const std::string contentType = trim(stringOf(attachment, "contentType"));
  // The content is neither trimmed nor checked as Base64 here; only its decoded size is used
  // later.
  const std::string content = stringOf(attachment, "contentBase64");
  if (filename.empty() || contentType.empty() || content.empty())
    return invalid();
  return Json{{"filename", filename},
              {"contentType", contentType},
              {"contentBase64", content},
              {"selected", flagOf(attachment, "selected", true)}};
}

bool plainObjectOrAbsent(const Json& request, std::string_view field)
{
  const auto found = request.find(field);
  // Absent, null or an object passes; an array, text or number does not.
  return found == request.end() || found->is_null() || found->is_object();
}

} // namespace

std::size_t base64DecodedSize(std::string_view base64)
{
  std::size_t length = 0;
  std::size_t padding = 0;
  for (const char c : base64) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
      continue;
    ++length;
    // A run of '=' counts only when nothing but white space follows it, because any other
    // character resets the count.
    padding = c == '=' ? padding + 1 : 0;
  }
  // For example, "TWE=" has 4 characters and 1 padding, giving 3 − 1 = 2 bytes, and "TQ==" gives 3
  // − 2 = 1 byte. At most two '=' are subtracted, and the result stays at least 0.
  const std::size_t size = length * 3 / 4;
  const std::size_t less = std::min<std::size_t>(padding, 2);
  return size > less ? size - less : 0;
}

[[nodiscard]] Result<Json> validateComposeRequest(const Json& request)
{
  if (!request.is_object())
    return refuseCompose("composeMail request must be an object");
  Json to = cleanRecipients(request.value("to", Json()));
  if (to.empty())
    return refuseCompose("composeMail request needs at least one recipient");
  Json cc = cleanRecipients(request.value("cc", Json()));
  // The limit counts both lists after each is cleaned on its own, so an address in both `to` and
  // `cc` counts twice.
  if (to.size() + cc.size() > composeMaxRecipients)
    return refuseCompose("composeMail request has too many recipients");
  std::string subject = trim(stringOf(request, "subject"));
  if (characterCount(subject) > composeMaxSubjectCharacters)
    return refuseCompose("composeMail subject is too long");
  std::string text = stringOf(request, "text");
  // Unlike the subject, the text is neither trimmed nor counted in characters; its limit is in
  // bytes.
  if (text.size() > composeMaxTextBytes)
    return refuseCompose("composeMail text is too long");
  const Json& given = listOf(request, "attachments");
  // The count is checked before any attachment is cleaned, so ten invalid attachments are refused
  // as too many.
  if (given.size() > composeMaxAttachments)
    return refuseCompose("composeMail request has too many attachments");
  Json attachments = Json::array();
  std::size_t total = 0;
  for (std::size_t index = 0; index < given.size(); ++index) {
    Json attachment = TRY(cleanAttachment(given[index], index));
    total += base64DecodedSize(attachment["contentBase64"].get_ref<const std::string&>());
    attachments.push_back(std::move(attachment));
  }
  // The size is checked only after every attachment passed, so an invalid attachment is reported
  // before the size is.
  if (total > composeMaxAttachmentBytes)
    return refuseCompose("composeMail attachments are too large");
  if (!plainObjectOrAbsent(request, "ref") || !plainObjectOrAbsent(request, "returnParams"))
    return refuseCompose("composeMail ref/returnParams must be plain objects");
  return Json{{"to", std::move(to)},
              {"cc", std::move(cc)},
              {"subject", std::move(subject)},
              {"text", std::move(text)},
              {"attachments", std::move(attachments)},
              {"ref", request.value("ref", Json())},
              {"returnParams", request.value("returnParams", Json())}};
}

Json normaliseComposeResult(const Json& result)
{
  // Only the boolean true counts as sent: the text "true" or the number 1 reads as not sent, and
  // everything else is then dropped.
  const bool sent = result.is_object() && result.contains("sent") && result["sent"] == Json(true);
  if (!sent)
    return Json{{"sent", false}};
  return Json{{"sent", true},
              {"mock", flagOf(result, "mock", false)},
              {"to", cleanRecipients(result.value("to", Json()))},
              {"cc", cleanRecipients(result.value("cc", Json()))}};
}

} // namespace tallyhour
