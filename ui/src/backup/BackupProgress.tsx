import { t } from '../i18n/i18n';
import { backupWork } from './backup';

/** While a backup or restore runs on the worker: what is happening, announced once. */
export function BackupProgress() {
  const work = backupWork.value;
  return (
    <p class="backup-progress hint" role="status" data-testid="backup-progress">
      {work && (
        <>
          <span class="spinner spinner-small" aria-hidden="true" />
          <span>{t(work === 'backup' ? 'backup.working' : 'backup.restore.working')}</span>
        </>
      )}
    </p>
  );
}
