/*
 * Implements RecordReader, which checks one member of a JSON record at a time and turns each
 * problem into an error carrying the reader's code, a message built from the record label and the
 * member name, and a `field` detail. Every member accessor goes through member(), which first
 * checks that the record is an object, so a record that is not an object is refused before any
 * member is named. Nested readers made by object() keep the code and extend the label; writeBox is
 * the writing side of box().
 */
#include "core/crypto/fields.hpp"

#include "core/base/base64.hpp"

#include <cmath>

namespace tallyhour {

std::unexpected<Error> RecordReader::refuse(std::string_view name, std::string_view problem) const
{
  // With record "Encryption parameters", name "salt" and problem "is missing", the message is
  // "Encryption parameters: `salt` is missing"; with no name it is "Encryption parameters is not a
  // JSON object".
  std::string message = record_;
  if (!name.empty())
    message.append(": `").append(name).append("`");
  message.append(" ").append(problem);
  auto error = fail(std::string(code_), std::move(message));
  if (!name.empty())
    error.error().details["field"] = std::string(name);
  return error;
}

Result<void> RecordReader::isObject() const
{
  if (!object_.is_object())
    return refuse({}, "is not a JSON object");
  return {};
}

Result<const Json*> RecordReader::member(std::string_view name) const
{
  TRY(isObject());
  const auto found = object_.find(name);
  if (found == object_.end())
    return refuse(name, "is missing");
  return &*found;
}

Result<void> RecordReader::expectText(std::string_view name, std::string_view expected) const
{
  auto value = TRY(member(name));
  // A member that is not a string and a string with other text get the same refusal.
  if (!(value)->is_string() || (value)->get_ref<const std::string&>() != expected)
    return refuse(name, "must be \"" + std::string(expected) + "\"");
  return {};
}

Result<std::string> RecordReader::base64(std::string_view name) const
{
  auto value = TRY(member(name));
  if (!(value)->is_string())
    return refuse(name, "is not a text");
  auto bytes = decodeBase64((value)->get_ref<const std::string&>());
  if (!bytes)
    return refuse(name, "is not valid Base64");
  return std::move(*bytes);
}

Result<std::string> RecordReader::bytes(std::string_view name, std::size_t size) const
{
  auto decoded = base64(name);
  // A decoding refusal passes through unchanged, and the size is checked only after decoding
  // succeeds: an `iv` of 16 bytes gives "must hold 12 bytes, not 16".
  if (decoded && decoded->size() != size)
    return refuse(name,
                  "must hold " + std::to_string(size) + " bytes, not " + std::to_string(decoded->size()));
  return decoded;
}

Result<std::uint32_t> RecordReader::iterations() const
{
  constexpr std::string_view name = "iterations";
  auto value = TRY(member(name));
  const Json& number = *value;
  // Whole numbers may arrive as 310000 or 310000.0, depending on who wrote the JSON.
  const double count = number.is_number() ? number.get<double>() : std::nan("");
  if (!(count >= 1 && count <= kMaxIterations && std::floor(count) == count))
    return refuse(name, "must be a whole number from 1 to " + std::to_string(kMaxIterations));
  return static_cast<std::uint32_t>(count);
}

Result<SealedBox> RecordReader::box() const
{
  auto iv = TRY(bytes("iv", kNonceSize));
  // `ct` has no fixed size, so it is decoded without a size and then held only to the tag's
  // minimum.
  auto ct = base64("ct");
  if (!ct)
    return std::unexpected(ct.error());
  if (ct->size() < kTagSize)
    return refuse("ct", "is shorter than its 16-byte tag");
  return SealedBox{std::move(iv), std::move(*ct)};
}

Result<RecordReader> RecordReader::object(std::string_view name) const
{
  auto value = TRY(member(name));
  if (!(value)->is_object())
    return refuse(name, "is not a JSON object");
  // The new reader refers to the member inside this record, so it is valid only while that JSON
  // lives; its label becomes, for example, "Encryption parameters, `check`".
  return RecordReader(*value, code_, record_ + ", `" + std::string(name) + "`");
}

void writeBox(Json& object, const SealedBox& box)
{
  object["iv"] = encodeBase64(box.iv);
  object["ct"] = encodeBase64(box.ct);
}

} // namespace tallyhour
