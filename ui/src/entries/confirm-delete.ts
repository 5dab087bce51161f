import { t } from '../i18n/i18n';
import { confirm } from '../services/confirm';

/** Asks before one time entry is deleted (where the settings want that asked). */
export function confirmEntryDelete(): Promise<boolean> {
  return confirm({
    title: t('entries.deleteTitle'),
    message: t('entries.deleteMessage'),
    confirmLabel: t('common.delete'),
    cancelLabel: t('common.cancel'),
    tone: 'danger',
    icon: 'trash',
  });
}
