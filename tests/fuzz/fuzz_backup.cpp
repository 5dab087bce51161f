// Feeds arbitrary bytes to the restore side of backups: reading, opening a sealed document with a
// key that is not its own, validating and normalising. A document that validates must also survive
// being backed up again: the backup of what it restores restores to the same state, so a restore
// never produces data that the next backup would lose.
#include "core/backup/backup_document.hpp"
#include "core/backup/backup_validation.hpp"
#include "core/backup/restore.hpp"
#include "core/model/normalise.hpp"

#include "fixed_clock.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tallyhour {
namespace {

// A loaded key whose parameters a seed can name (salt "fuzz-salt-16byte", 310,000 iterations), so
// the path that tries the loaded key runs; it is never the key a document was sealed with.
const DataEncryption& wrongKey()
{
  static const DataEncryption key = [] {
    DataCryptoParams params;
    params.salt = "fuzz-salt-16byte";
    return DataEncryption{*SecretKey::fromBytes(std::string(SecretKey::size, 'k')), params};
  }();
  return key;
}

void checkRestore(std::string_view text)
{
  static const testing::FixedClock clock;
  static const I18n i18n(Language::en);
  const NormaliseContext context{clock, i18n};

  auto opened = OpenedBackup::parse(std::string(text), i18n);
  if (!opened)
    return;
  if (opened->sealed()) {
    if (const auto unlocked = opened->unlock(&wrongKey(), i18n); unlocked && *unlocked)
      __builtin_trap();
    return;
  }
  if (backupProblem(opened->root()))
    return;
  const NormalisedWorkspace restored = normaliseWorkspace(opened->root(), context);

  const std::string again = plainBackupText(createBackup(restored.state, {Credentials::included}));
  auto reopened = OpenedBackup::parse(again, i18n);
  if (!reopened || reopened->sealed() || backupProblem(reopened->root()))
    __builtin_trap();
  if (normaliseWorkspace(reopened->root(), context).state != restored.state)
    __builtin_trap();
}

} // namespace
} // namespace tallyhour

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  tallyhour::checkRestore(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
