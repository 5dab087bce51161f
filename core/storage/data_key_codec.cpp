/*
 * Implements the data-key codec: seal turns text into a JSON envelope under the loaded key, or
 * passes it through when none is loaded. Both public open calls share one private open that parses
 * the text, tells an envelope from plain text and decrypts under the lock. The key sits in key_,
 * guarded by mutex_. swapKey, hasKey, keyCopy and the destructor read or replace it, and changes
 * in whether a key is loaded are reported to presence_.
 */
#include "core/storage/data_key_codec.hpp"

#include "core/crypto/envelope.hpp"
#include "core/crypto/fields.hpp"
#include "core/json/json_dom.hpp"
#include "core/storage/storage_errors.hpp"

namespace tallyhour {
namespace {

bool isTextMember(const simdjson::dom::object& object, std::string_view name)
{
  return object.at_key(name).is_string();
}

// Decides on the fast parser, so a large plain state is not built into a free-form tree only to
// learn that it is no envelope. Same rule as isEnvelope().
bool looksLikeEnvelope(const simdjson::dom::element& element)
{
  if (!element.is_object())
    return false;
  const simdjson::dom::object object = objectOf(element);
  // An envelope needs an object whose enc member is a string equal to kCipherName and whose iv and
  // ct members are strings; a missing or wrongly typed member makes the text count as plain.
  const auto enc = object.at_key("enc").get_string();
  return !enc.error() && enc.value_unsafe() == kCipherName && isTextMember(object, "iv") &&
         isTextMember(object, "ct");
}

} // namespace

Result<std::string> DataKeyCodec::seal(std::string plain) const
{
  std::lock_guard lock(mutex_);
  if (!key_)
    return plain;
  auto envelope = TRY(encryptData(plain, *key_));
  return dumpJson(envelope);
}

Result<std::string> DataKeyCodec::open(std::string stored) const
{
  return open(std::move(stored), Plain::refusedUnderKey);
}

Result<std::string> DataKeyCodec::openAny(std::string stored) const
{
  return open(std::move(stored), Plain::taken);
}

Result<std::string> DataKeyCodec::open(std::string stored, Plain plain) const
{
  DomDocument document;
  const auto parsed = document.parse(stored);
  // Text that does not parse, or parses to something that is no envelope, is plain: it is refused
  // only through open() with a key loaded, and otherwise handed back unchanged.
  if (parsed.error() || !looksLikeEnvelope(parsed.value_unsafe())) {
    if (plain == Plain::refusedUnderKey && hasKey())
      return std::unexpected(plainRecordRefusedError());
    return stored;
  }
  const Json envelope = toJson(parsed.value_unsafe());
  // The lock is taken only after parsing and conversion, so a large text does not hold up swapKey
  // or seal meanwhile.
  std::lock_guard lock(mutex_);
  if (!key_)
    return std::unexpected(storageLockedError());
  return decryptData(envelope, *key_);
}

DataKeyCodec::~DataKeyCodec()
{
  // Reports false only when a key was actually loaded, matching swapKey, which reports only
  // changes.
  if (!key_)
    return;
  key_.reset();
  if (presence_)
    presence_(false);
}

std::optional<SecretKey> DataKeyCodec::swapKey(std::optional<SecretKey> key)
{
  std::lock_guard lock(mutex_);
  const bool loadedBefore = key_.has_value();
  std::swap(key, key_);
  // presence_ is called only when the loaded state flips, so swapping one key for another reports
  // nothing; it runs while mutex_ is still held.
  if (presence_ && loadedBefore != key_.has_value())
    presence_(key_.has_value());
  return key;
}

bool DataKeyCodec::hasKey() const
{
  std::lock_guard lock(mutex_);
  return key_.has_value();
}

std::optional<SecretKey> DataKeyCodec::keyCopy() const
{
  std::lock_guard lock(mutex_);
  if (!key_)
    return std::nullopt;
  return key_->duplicate();
}

} // namespace tallyhour
