/*
 * Builds the storage layer's Error values: a storage-corrupt error whose details carry the key,
 * the source name and the raw text, plus two errors without details, one for locked encrypted data
 * and one for a plain record under data encryption.
 */
#include "core/storage/storage_errors.hpp"

namespace tallyhour {

Error storedDataCorruptError(CorruptSource source, std::string_view key, std::string_view cause,
                             std::string raw)
{
  // Any source other than settings or stateRecord gives "meta".
  const char* sourceName = source == CorruptSource::settings      ? "settings"
                           : source == CorruptSource::stateRecord ? "state"
                                                                  : "meta";
  return Error{"storage-corrupt",
               "Stored data under \"" + std::string(key) + "\" could not be read: " + std::string(cause),
               {{"key", std::string(key)}, {"source", sourceName}, {"raw", std::move(raw)}}};
}

Error storageLockedError()
{
  return Error{"storage-encrypted", "Stored data is encrypted and still locked", {}};
}

Error plainRecordRefusedError()
{
  return Error{"storage-not-sealed", "Stored data is not encrypted although data encryption is on", {}};
}

} // namespace tallyhour
