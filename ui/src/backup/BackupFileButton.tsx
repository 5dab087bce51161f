import { Icon } from '../components/Icon';
import { backupWork, restoreBackupFile } from './backup';

/** A button that picks a backup file (JSON) and runs the restore flow on it. */
export function BackupFileButton({ id, label, describedBy, onRestored }: { id: string; label: string; describedBy: string; onRestored?: () => void }) {
  const busy = backupWork.value !== null;
  const pick = async (input: HTMLInputElement) => {
    const file = input.files?.[0];
    // Emptied at once, so that choosing the same file again still reports a change.
    input.value = '';
    if (file && (await restoreBackupFile(file))) onRestored?.();
  };
  return (
    <label class="button" aria-disabled={busy}>
      <Icon name="upload-simple" />
      <span>{label}</span>
      <input
        id={id}
        class="visually-hidden"
        type="file"
        accept=".json,application/json"
        disabled={busy}
        aria-describedby={describedBy}
        data-testid={id}
        onChange={(event) => void pick(event.currentTarget)}
      />
    </label>
  );
}
