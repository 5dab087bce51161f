import { signal } from '@preact/signals';
import { invoke, type Language, type Theme } from '../bridge/bridge';
import { applyLanguage, t } from '../i18n/i18n';
import { askPassword } from '../security/PasswordPrompt';
import { applyTheme, backupHistoryOpen, calendarOpen, settingsOpen, timesheetOpen } from '../services/app-state';
import { choose } from '../services/confirm';
import { refusalMessage } from '../services/guard';
import { notify } from '../services/notices';
import { invoiceOverview } from '../invoices/state';
import { toBase64 } from '../settings/logo';

/** What runs now: a backup or a restore; one at a time, as the core allows. */
export const backupWork = signal<'backup' | 'restore' | null>(null);

/** The folder dialog; its notice when a folder was chosen. The folder is the machine's, no change event follows. */
export async function chooseBackupFolder(): Promise<void> {
  try {
    const notice = await invoke('core.chooseBackupFolder');
    if (notice) notify.success(notice);
  } catch (reason) {
    notify.error(refusalMessage(reason));
  }
}

/** Makes a backup into the download folder or the backup folder; true when it was stored. */
export async function makeBackup(destination: 'download' | 'folder'): Promise<boolean> {
  if (backupWork.value) return false;
  backupWork.value = 'backup';
  try {
    await invoke('core.beginBackup', { destination });
  } catch (reason) {
    backupWork.value = null;
    notify.error(refusalMessage(reason));
    return false;
  }
  try {
    // Its outcome is kept with the job and reported by the finish.
    await invoke('core.makeBackup').catch(() => undefined);
    notify.success(await invoke('core.finishBackup'));
    return true;
  } catch (reason) {
    notify.error(refusalMessage(reason));
    return false;
  } finally {
    backupWork.value = null;
  }
}

export type RestoreSource = { base64: string } | { fileName: string };

/**
 * The restore flow: read, open (the loaded key, else the password), the choice, then the safety
 * backup and the replacement. True when the backup was restored; a cancel ends it silently.
 */
export async function restoreBackup(source: RestoreSource): Promise<boolean> {
  if (backupWork.value) return false;
  backupWork.value = 'restore';
  try {
    await invoke('core.beginRestore');
    const choice = await openedChoice(source);
    if (choice === null) return false;
    const mode = await choose({
      title: t('backup.restore.title'),
      message: choice,
      confirmLabel: t('backup.restore.everything'),
      alternativeLabel: t('backup.restore.dataOnly'),
      cancelLabel: t('common.cancel'),
      tone: 'danger',
      icon: 'clock-counter-clockwise',
    });
    if (mode === null) return false;
    await invoke('core.prepareRestore', { mode: mode === 'confirm' ? 'everything' : 'dataOnly' });
    const applied = await invoke('core.applyRestore');
    await followRestored(applied);
    if (applied.credentials === null) {
      notify.success(applied.notice);
      return true;
    }
    const takeOver = await choose({
      title: t('backup.credentials.title'),
      message: applied.credentials,
      confirmLabel: t('backup.credentials.session'),
      alternativeLabel: t('backup.credentials.permanent'),
      cancelLabel: t('backup.credentials.decline'),
      icon: 'key',
    });
    const answer = takeOver === 'confirm' ? 'session' : takeOver === 'alternative' ? 'permanent' : 'none';
    notify.success(await invoke('core.adoptBackupCredentials', { choice: answer }));
    return true;
  } catch (reason) {
    notify.error(refusalMessage(reason));
    return false;
  } finally {
    await invoke('core.endRestore').catch(() => undefined);
    backupWork.value = null;
  }
}

/**
 * A chosen file: its bytes up to just past the core's limit, so that the core can refuse a larger
 * one. They go as they are: decoding them here would quietly replace bytes that are not UTF-8.
 */
export async function restoreBackupFile(file: File): Promise<boolean> {
  let base64: string;
  try {
    const { restoreLimitBytes } = await invoke('query.backupSettings');
    base64 = toBase64(new Uint8Array(await file.slice(0, restoreLimitBytes + 1).arrayBuffer()));
  } catch (reason) {
    notify.error(refusalMessage(reason));
    return false;
  }
  return restoreBackup({ base64 });
}

/** Opens the document; the choice's text once it is readable, null when the user gave up. */
async function openedChoice(source: RestoreSource): Promise<string | null> {
  const opened = await invoke('core.openRestore', source);
  if (!opened.sealed) return opened.choice;
  let choice: string | null = null;
  const unlocked = await askPassword({
    title: t('backup.restore.passwordTitle'),
    message: t('backup.restore.passwordMessage'),
    submitLabel: t('backup.restore.unlock'),
    submit: async (password) => {
      choice = await invoke('core.unlockRestore', { password });
    },
  });
  return unlocked ? choice : null;
}

/** After a restore: dialogs close, and the page follows the backup's language and theme. */
export async function followRestored(restored: { language: string | null; theme: string | null }): Promise<void> {
  settingsOpen.value = false;
  backupHistoryOpen.value = false;
  timesheetOpen.value = false;
  calendarOpen.value = null;
  invoiceOverview.value = null;
  if (restored.theme) applyTheme(restored.theme as Theme);
  if (restored.language) await applyLanguage(restored.language as Language);
}
