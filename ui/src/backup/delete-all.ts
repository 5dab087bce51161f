import { invoke } from '../bridge/bridge';
import { t } from '../i18n/i18n';
import { confirm } from '../services/confirm';
import { refusalMessage } from '../services/guard';
import { notify } from '../services/notices';
import { settingsOpen } from '../services/app-state';
import { initialise } from '../startup/startup';

/** "Delete all data": after the confirmation the data is erased and the app starts afresh. */
export async function deleteAllData(texts: { title: string; message: string; confirm: string }): Promise<void> {
  const agreed = await confirm({
    title: texts.title,
    message: texts.message,
    confirmLabel: texts.confirm,
    cancelLabel: t('common.cancel'),
    tone: 'danger',
    icon: 'trash',
  });
  if (!agreed) return;
  try {
    await invoke('core.deleteAllData');
  } catch (reason) {
    notify.error(refusalMessage(reason));
    return;
  }
  await startAfresh();
}

/** The data is gone (here or through a plugin): the app starts as on a new machine. */
export async function startAfresh(): Promise<void> {
  settingsOpen.value = false;
  await initialise();
  notify.success(t('backup.settings.allDeleted'));
}
