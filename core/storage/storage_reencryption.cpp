#include "core/storage/storage_reencryption.hpp"

#include "core/base/log.hpp"
#include "core/crypto/device_secrets.hpp"
#include "core/model/normalise.hpp"
#include "core/model/serialise.hpp"
#include "core/storage/storage_keys.hpp"

#include <algorithm>

namespace tallyhour {

Result<std::vector<PlainRecord>> StorageReencryption::readAll()
{
  switch (storage_.mode_) {
  case StorageMode::fallback:
    return fail("data-encryption-needs-indexeddb",
                "Data encryption needs the workspace database, which is not in use in limited mode");
  case StorageMode::uninitialized:
    return fail("storage-not-initialized", "Storage has not been initialised");
  case StorageMode::database:
    break;
  }
  // A save still queued was sealed under the key loaded at the time; it must be on disk before the
  // records are read, or it would land after the rewrite under the old key.
  storage_.flush();

  auto settings = TRY(storage_.settings());
  auto stored = settings->get(storage_keys::dataCrypto);
  if (!stored)
    return std::unexpected(stored.error());
  parameters_ = std::move(*stored);

  WorkspaceDatabase& database = *storage_.database_;
  std::vector<PlainRecord> records;
  const auto addState = [&](const std::string& recordId) -> Result<bool> {
    auto state = TRY(database.readState(recordId));
    if (!state)
      return false;
    auto plain = TRY(codec_.openAny(std::move(state->data)));
    records.push_back({recordId, state->revision, std::move(plain)});
    return true;
  };

  const std::string& activeId = storage_.active_.recordId;
  auto active = addState(activeId);
  if (!active)
    return std::unexpected(active.error());
  if (!*active)
    return fail("data-encryption-no-state", "The active workspace has no stored state to encrypt");
  for (const WorkspaceEntry& entry : storage_.registry_.workspaces) {
    if (entry.recordId == activeId)
      continue;
    TRY(addState(entry.recordId));
  }

  auto registry = TRY(database.readMetaData(WorkspaceDatabase::registryId));
  if (registry) {
    auto plain = TRY(codec_.openAny(std::move(*registry)));
    records.push_back({WorkspaceDatabase::registryId, 0, std::move(plain)});
  }
  return records;
}

Result<std::string> StorageReencryption::textToStore(const PlainRecord& record) const
{
  // Plugins keep credentials in their settings only while the state is encrypted at rest.
  if (codec_.hasKey() || record.id == WorkspaceDatabase::registryId ||
      record.text.find(kDeviceSecretsMember) == std::string::npos)
    return record.text;
  auto loaded = TRY(normaliseWorkspaceText(record.text, {storage_.context_.clock, storage_.context_.i18n}));
  if (!removeAllDeviceSecrets(loaded.state))
    return record.text;
  return serialiseWorkspace(loaded.state);
}

Result<void> StorageReencryption::write(const PlainRecord& record, std::int64_t revision)
{
  auto text = TRY(textToStore(record));
  auto sealed = TRY(codec_.seal(std::move(text)));
  WorkspaceDatabase& database = *storage_.database_;
  const Time now = storage_.context_.clock.now();
  if (record.id == WorkspaceDatabase::registryId)
    return database.writeMetaData(WorkspaceDatabase::registryId, sealed, now);

  auto written = TRY(database.writeState(record.id, sealed, revision - 1, now));
  if (record.id == storage_.active_.recordId) {
    // The rewrite is this instance's own: neither news for the cross-process check nor a revision
    // the next save may fall back behind.
    storage_.revision_ = std::max(storage_.revision_, written);
    storage_.writer_->raiseKnownRevision(storage_.revision_);
  }
  return {};
}

Result<void> StorageReencryption::setParameters(const std::optional<std::string>& text)
{
  auto settings = TRY(storage_.settings());
  auto done =
      text ? settings->set(storage_keys::dataCrypto, *text) : settings->remove(storage_keys::dataCrypto);
  if (!done)
    return done;
  parameters_ = text;
  return {};
}

Result<void> StorageReencryption::run(std::optional<DataEncryption> next)
{
  const auto plainCopies = next ? Storage::PlainCopies::remove : Storage::PlainCopies::keep;
  if (auto done = reencryptAll(*this, std::move(next)); !done)
    return done;
  // The open workspace still holds what its stored state no longer does; its next save is plain.
  if (!codec_.hasKey() && storage_.store_) {
    if (auto removed = removeAllDeviceSecrets(*storage_.store_); !removed)
      logFailure("Device secrets could not be removed from the open workspace:", removed.error());
    // Written before the compaction, which would otherwise contend with the writer.
    storage_.flush();
  }
  // The data is consistent now; what the scrub fails to remove is older text on disk, which the
  // next start removes: worth a log entry but not a failed switch.
  if (auto scrubbed = storage_.scrub(plainCopies); !scrubbed)
    logFailure("Old copies of the data could not be removed yet:", scrubbed.error());
  return {};
}

} // namespace tallyhour
