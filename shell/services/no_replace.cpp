#include "shell/services/no_replace.hpp"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace tallyhour::shell {

// A plain rename() would silently replace a backup that appeared after the save checked the name
// (another window, another machine writing into a synced folder). Both strategies below let the
// kernel make the "is the name free" decision atomically with the move itself.
//
// renameat2(RENAME_NOREPLACE) comes first: one step, and the temporary name is gone with it. It is
// refused with EINVAL by file systems that cannot do it (NFS, some FUSE ones), and there a hard link
// does the same job — link() never replaces an existing name — at the cost of a second step that
// removes the temporary name. Link alone would not do as the first choice: FAT and exFAT, common on
// the removable drives people keep backups on, have no hard links but do support the flag.

[[nodiscard]] Result<void> renameNoReplace(int dir, const char* from, const char* to)
{
  if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0)
    return {};
  if (errno == EEXIST)
    return fail("exists");
  if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
    return fail("unsupported");
  return fail("writeFailed");
}

[[nodiscard]] Result<void> linkNoReplace(int dir, const char* from, const char* to)
{
  if (::linkat(dir, from, dir, to, 0) != 0) {
    if (errno == EEXIST)
      return fail("exists");
    if (errno == EPERM || errno == EOPNOTSUPP)
      return fail("unsupported");
    return fail("writeFailed");
  }
  // The backup is in place under its name; a temporary name that cannot be removed is left over,
  // not a reason to report the save as failed.
  ::unlinkat(dir, from, 0);
  return {};
}

[[nodiscard]] Result<void> moveNoReplace(int dir, const char* from, const char* to)
{
  auto renamed = renameNoReplace(dir, from, to);
  if (renamed || renamed.error().code != "unsupported")
    return renamed;
  auto linked = linkNoReplace(dir, from, to);
  if (!linked && linked.error().code == "unsupported")
    return fail("writeFailed");
  return linked;
}

} // namespace tallyhour::shell
