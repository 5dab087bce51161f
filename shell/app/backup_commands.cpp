#include "shell/app/handlers.hpp"
#include "shell/services/backup_folder.hpp"
#include "shell/services/print_hand_off.hpp"

// The backup folder and the print hand-off. They run on the UI thread and touch no state of the
// window; the folder travels with every call.
namespace tallyhour::shell {
namespace {

// Taken by value: a backup's text may be 64 MiB and is moved into the reply, not copied.
Reply answer(Result<Json> result)
{
  return result ? Reply::success(std::move(*result)) : codeRefusal(result.error());
}

} // namespace

Reply handle(AppContext&, const c::BackupList& command)
{
  return answer(backupList(command.folder));
}

Reply handle(AppContext&, const c::BackupSave& command)
{
  return answer(backupSave(command.folder, command.fileName, command.content));
}

Reply handle(AppContext&, const c::BackupRead& command)
{
  return answer(backupRead(command.folder, command.fileName));
}

Reply handle(AppContext&, const c::BackupDelete& command)
{
  return answer(backupDelete(command.folder, command.fileName));
}

Reply handle(AppContext&, const c::OpenPdfForPrinting& command)
{
  return answer(openPdfForPrinting(command.fileName, command.contentBase64));
}

} // namespace tallyhour::shell
