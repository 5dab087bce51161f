#pragma once

#include "core/base/error.hpp"

#include <string>

namespace tallyhour {

// How the JSON text of a workspace state and of the workspace registry is kept in the workspace
// database: as it is, or sealed in an encrypted envelope while data encryption is active. Storage
// passes every such text through the codec it was given and never looks inside an envelope.
// `seal` runs on the writer thread while `open` runs on the owner's thread, so an implementation
// must be safe to use from both.
class StoredDataCodec {
public:
  virtual ~StoredDataCodec() = default;
  // The text to store for the plain JSON text `plain`.
  [[nodiscard]] virtual Result<std::string> seal(std::string plain) const = 0;
  // The plain JSON text of a stored text. A sealed text without a loaded key fails with
  // storageLockedError(); a plain text while texts are being sealed with plainRecordRefusedError().
  [[nodiscard]] virtual Result<std::string> open(std::string stored) const = 0;
  // Whether texts are sealed now: a data key is loaded.
  virtual bool sealing() const { return false; }
};

// Stores texts as they are: the codec while data encryption is not active.
class PlainCodec final : public StoredDataCodec {
public:
  [[nodiscard]] Result<std::string> seal(std::string plain) const override { return plain; }
  [[nodiscard]] Result<std::string> open(std::string stored) const override { return stored; }
};

} // namespace tallyhour
