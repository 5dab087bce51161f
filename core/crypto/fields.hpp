#pragma once

#include "core/crypto/primitives.hpp"
#include "core/json/json.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// Reading and writing the members that the stored encryption records share: Base64 byte strings,
// iteration counts, the fixed algorithm names and the `iv`/`ct` pair.

namespace tallyhour {

inline constexpr std::string_view kCipherName = "aes-256-gcm";
inline constexpr std::string_view kKdfName = "pbkdf2-sha256";

// Iteration counts read from records are bounded: a backup file from elsewhere must not be able to
// keep a worker busy for hours. Ten million is over thirty times what this program writes.
inline constexpr std::uint32_t kMaxIterations = 10'000'000;

// Reads members of one record and refuses anything malformed with `code`, a message that names the
// record and the member, and the member in the `field` detail.
class RecordReader {
public:
  RecordReader(const Json& object, std::string_view code, std::string record)
      : object_(object), code_(code), record_(std::move(record))
  {
  }

  // Refused unless the record is a JSON object.
  [[nodiscard]] Result<void> isObject() const;
  // A text member that must hold exactly `expected`.
  [[nodiscard]] Result<void> expectText(std::string_view name, std::string_view expected) const;
  // A Base64 text member decoding to exactly `size` bytes.
  [[nodiscard]] Result<std::string> bytes(std::string_view name, std::size_t size) const;
  // A whole number from 1 to kMaxIterations.
  [[nodiscard]] Result<std::uint32_t> iterations() const;
  // `iv` (12 bytes) and `ct` (at least the 16-byte tag) of this record.
  [[nodiscard]] Result<SealedBox> box() const;
  // A member that is itself an object, read with the same code; messages name both.
  [[nodiscard]] Result<RecordReader> object(std::string_view name) const;

private:
  std::unexpected<Error> refuse(std::string_view name, std::string_view problem) const;
  [[nodiscard]] Result<const Json*> member(std::string_view name) const;
  [[nodiscard]] Result<std::string> base64(std::string_view name) const;

  const Json& object_;
  std::string_view code_;
  std::string record_;
};

// Adds `iv` and `ct` as Base64 texts.
void writeBox(Json& object, const SealedBox& box);

} // namespace tallyhour
