#include "core/base/log.hpp"
#include "core/storage/settings_state.hpp"
#include "core/storage/storage.hpp"
#include "core/storage/storage_keys.hpp"

namespace tallyhour {
namespace {

constexpr std::string_view removeMark = "remove";
constexpr std::string_view keepMark = "keep";

} // namespace

Result<void> Storage::scrub(PlainCopies plainCopies)
{
  if (!database_)
    return fail("storage-not-initialized", "Storage has not been initialised");
  TRY(this->settings());
  // A removal that an earlier run left unfinished is not dropped by a later run that only compacts.
  auto pending = TRY(settings_->get(storage_keys::scrubPending));
  if (pending == removeMark)
    plainCopies = PlainCopies::remove;
  const auto mark = plainCopies == PlainCopies::remove ? removeMark : keepMark;
  if (auto marked = settings_->set(storage_keys::scrubPending, mark); !marked)
    return marked;
  if (plainCopies == PlainCopies::remove) {
    if (auto removed = database_->removeSetAside(); !removed)
      return removed;
    auto keys = TRY(plainStateKeys(*settings_));
    for (const auto& key : keys) {
      if (auto removed = settings_->remove(key); !removed)
        return removed;
    }
  }
  if (auto compacted = database_->compact(); !compacted)
    return compacted;
  if (auto compacted = settings_->compact(); !compacted)
    return compacted;
  return settings_->remove(storage_keys::scrubPending);
}

void Storage::resumeScrub()
{
  auto pending = settings_->get(storage_keys::scrubPending);
  if (!pending) {
    logFailure("An unfinished removal of old data could not be looked up:", pending.error());
    return;
  }
  if (!*pending)
    return;
  // scrub() takes up the removal by itself when that is what was left unfinished.
  if (auto scrubbed = scrub(PlainCopies::keep); !scrubbed)
    logFailure("Old copies of the data could not be removed yet:", scrubbed.error());
}

} // namespace tallyhour
