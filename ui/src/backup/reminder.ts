import { invoke } from '../bridge/bridge';
import { refusalMessage } from '../services/guard';
import { notify } from '../services/notices';

/** At start, once onboarding is over: asks for a backup when the core says one is due. */
export async function remindOfBackup(): Promise<void> {
  const reminder = await invoke('query.backupReminder');
  if (!reminder.due) return;
  notify.info(reminder.message, {
    label: reminder.dismiss,
    run: () => void invoke('core.dismissBackupReminder').catch((reason) => notify.error(refusalMessage(reason))),
  });
}
