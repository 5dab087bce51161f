#pragma once

#include "core/base/error.hpp"

#include <string>
#include <string_view>

namespace tallyhour {

// Where an unreadable stored state was found.
enum class CorruptSource { settings, stateRecord, metaRecord };

// `StoredDataCorruptError`: stored workspace text that is not valid JSON. Code `storage-corrupt`;
// the details carry the storage `key`, its `source` (`settings`, `state` or `meta`) and the `raw`
// text, which is never overwritten without the user's decision.
Error storedDataCorruptError(CorruptSource source, std::string_view key, std::string_view cause,
                             std::string raw);

// `StorageLockedError`: encrypted data is read while no data key is loaded. Code
// `storage-encrypted`.
Error storageLockedError();

// A plain record read while data encryption is active. Code `storage-not-sealed`; storage reports it
// as a storedDataCorruptError so the user decides what becomes of it.
Error plainRecordRefusedError();

} // namespace tallyhour
