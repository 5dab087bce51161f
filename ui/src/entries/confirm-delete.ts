import { invoke } from '../bridge/bridge';
import { t } from '../i18n/i18n';
import { confirm } from '../services/confirm';
import { guard } from '../services/guard';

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

/**
 * Deletes the selected entries after asking; the core's notice says how many went and how many
 * invoiced ones stayed. True when they were deleted.
 */
export async function deleteSelectedEntries(entryIds: string[]): Promise<boolean> {
  if (entryIds.length === 0) return false;
  const yes = await confirm({
    title: t('entries.batchDeleteTitle'),
    message: t('entries.batchDeleteMessage', { count: entryIds.length }),
    confirmLabel: t('common.delete'),
    cancelLabel: t('common.cancel'),
    tone: 'danger',
    icon: 'trash',
  });
  if (!yes) return false;
  const result = await guard(() => invoke('core.batchDeleteEntries', { entryIds }), {
    success: (answer) => ({ key: answer.notice, kind: answer.skipped > 0 ? 'info' : 'success' }),
  });
  return result.ok;
}
