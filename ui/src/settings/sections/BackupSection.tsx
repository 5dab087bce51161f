import { invoke, type AppSettings } from '../../bridge/bridge';
import { Icon } from '../../components/Icon';
import { SelectField, SwitchField } from '../../components/fields';
import { t } from '../../i18n/i18n';
import { backupWork, chooseBackupFolder, makeBackup } from '../../backup/backup';
import { BackupFileButton } from '../../backup/BackupFileButton';
import { BackupProgress } from '../../backup/BackupProgress';
import { deleteAllData } from '../../backup/delete-all';
import { guard } from '../../services/guard';
import { useView } from '../../services/views';
import type { SectionProps } from './types';

/** Backups, the backup folder, the reminder and "Delete all data". Everything applies at once. */
export function BackupSection(_props: SectionProps) {
  const view = useView('query.backupSettings', {}, ['settings', 'projects', 'entries', 'customers', 'invoices']);
  const data = view.data;
  if (!data) return <p class="hint">{t('common.loading')}</p>;
  const busy = backupWork.value !== null;
  const saveNow = (changes: Partial<AppSettings>) => void guard(() => invoke('core.saveSettings', { changes }));
  const chooseFolder = () => void chooseBackupFolder().then(view.refresh);
  const removeFolder = () => void guard(() => invoke('core.removeBackupFolder')).then(view.refresh);

  return (
    <div class="form backup-section" aria-busy={busy} data-testid="backup-section">
      <div class="button-row">
        <button type="button" id="backup-download" class="button button-primary" disabled={busy} onClick={() => void makeBackup('download')} data-testid="backup-download">
          <Icon name="download-simple" />
          <span>{t('backup.settings.download')}</span>
        </button>
        <BackupFileButton id="backup-restore-file" label={t('backup.settings.restoreFile')} describedBy="backup-restore-hint" />
      </div>
      <p class="hint" id="backup-restore-hint">
        {t('backup.settings.restoreHint')}
      </p>
      <BackupProgress />

      <h4>{t('backup.settings.folder')}</h4>
      <p class="backup-folder" data-testid="backup-folder">
        <Icon name="folder" />
        <span>{data.folderText}</span>
      </p>
      <div class="button-row">
        <button type="button" id="backup-folder-choose" class="button" disabled={busy} onClick={chooseFolder} data-testid="backup-folder-choose">
          <Icon name="folder-open" />
          <span>{data.chooseLabel}</span>
        </button>
        {data.folder !== null && (
          <button type="button" class="button button-ghost" disabled={busy} onClick={removeFolder} data-testid="backup-folder-remove">
            <Icon name="x" />
            <span>{t('backup.settings.removeFolder')}</span>
          </button>
        )}
      </div>

      <h4>{t('backup.settings.reminder')}</h4>
      <dl class="backup-status">
        <dt>{t('backup.settings.lastBackup')}</dt>
        <dd data-testid="backup-last">{data.reminder.lastBackup}</dd>
      </dl>
      <p class="hint" data-testid="backup-status">
        {data.reminder.status}
      </p>
      <SwitchField
        id="backup-reminder-enabled"
        label={t('backup.settings.reminderEnabled')}
        checked={data.reminder.enabled}
        onChange={(on) => saveNow({ backupReminderEnabled: on })}
      />
      <SelectField<number>
        id="backup-reminder-days"
        label={t('backup.settings.reminderDays')}
        value={data.reminder.days}
        disabled={!data.reminder.enabled}
        options={data.reminder.choices.map((days) => ({
          value: days,
          label: days === 1 ? t('backup.settings.day') : t('backup.settings.days', { days }),
        }))}
        onChange={(days) => saveNow({ backupReminderDays: days })}
      />

      {data.encryption.switchShown ? (
        <SwitchField
          id="backup-encrypt"
          label={t('backup.settings.encrypt')}
          checked={data.encryption.on}
          hint={data.encryption.description}
          onChange={(on) => saveNow({ encryptBackups: on })}
        />
      ) : (
        <p class="hint" data-testid="backup-encryption-note">
          {data.encryption.description}
        </p>
      )}

      <h4>{data.deleteAll.title}</h4>
      <div class="button-row">
        <button type="button" id="backup-delete-all" class="button button-danger" disabled={busy} onClick={() => void deleteAllData(data.deleteAll)} data-testid="backup-delete-all">
          <Icon name="trash" />
          <span>{data.deleteAll.title}</span>
        </button>
      </div>
    </div>
  );
}
