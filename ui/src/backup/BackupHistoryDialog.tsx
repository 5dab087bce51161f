import { useEffect, useState } from 'preact/hooks';
import { invoke, toBridgeError, type BackupHistoryEntry } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { Modal } from '../components/Modal';
import { t } from '../i18n/i18n';
import { confirm } from '../services/confirm';
import { refusalMessage } from '../services/guard';
import { notify } from '../services/notices';
import { useView } from '../services/views';
import { backupWork, chooseBackupFolder, makeBackup, restoreBackup } from './backup';
import { BackupProgress } from './BackupProgress';

type Listing = { entries: BackupHistoryEntry[] } | { problem: string } | null;

/** The backups in the backup folder: make one, load one, delete one. One folder operation at a time. */
export function BackupHistoryDialog({ onClose }: { onClose: () => void }) {
  const settings = useView('query.backupSettings', {}, ['projects', 'entries', 'customers', 'invoices']);
  const folder = settings.data?.folder ?? null;
  const [listing, setListing] = useState<Listing>(null);
  const busy = backupWork.value !== null;

  const list = async () => {
    if (folder === null) return;
    try {
      setListing({ entries: await invoke('query.backupHistory', { folder }) });
    } catch (reason) {
      setListing({ problem: toBridgeError(reason).message || t('backup.history.listFailed') });
    }
  };
  useEffect(() => void list(), [folder]);

  // A new folder lists itself once the settings answer; the same one again is listed anew here.
  const chooseFolder = async () => {
    await chooseBackupFolder();
    settings.refresh();
    await list();
  };
  const backUpNow = async () => {
    if (await makeBackup('folder')) await list();
  };
  const load = async (entry: BackupHistoryEntry) => {
    if (await restoreBackup({ fileName: entry.fileName })) onClose();
    else await list();
  };
  const remove = async (entry: BackupHistoryEntry) => {
    const agreed = await confirm({
      title: t('backup.history.delete'),
      message: entry.deleteText,
      confirmLabel: t('common.delete'),
      cancelLabel: t('common.cancel'),
      tone: 'danger',
      icon: 'trash',
    });
    if (!agreed) return;
    try {
      await invoke('core.deleteFolderBackup', { fileName: entry.fileName });
    } catch (reason) {
      notify.error(refusalMessage(reason));
    }
    await list();
  };

  const listFailed = listing !== null && 'problem' in listing;
  return (
    <Modal labelledBy="backup-history-title" onEscape={onClose} class="backup-history" testId="backup-history">
      <div class="panel-head">
        <h2 id="backup-history-title">{t('backup.history.title')}</h2>
        <button type="button" class="icon-button" aria-label={t('common.close')} data-testid="backup-history-close" onClick={onClose}>
          <Icon name="x" />
        </button>
      </div>
      {settings.data === null ? (
        <p class="hint">{t('common.loading')}</p>
      ) : folder === null ? (
        <div class="backup-history-body">
          <p data-testid="backup-history-no-folder">{t('backup.history.noFolder')}</p>
          <div class="button-row">
            <button type="button" class="button button-primary" disabled={busy} onClick={() => void chooseFolder()} data-testid="backup-history-set-folder">
              <Icon name="folder-open" />
              <span>{t('backup.history.setFolder')}</span>
            </button>
            <button type="button" class="button" disabled={busy} onClick={() => void makeBackup('download')} data-testid="backup-history-download">
              <Icon name="download-simple" />
              <span>{t('backup.history.downloadInstead')}</span>
            </button>
          </div>
        </div>
      ) : (
        <div class="backup-history-body" aria-busy={busy}>
          <p class="backup-folder" data-testid="backup-history-folder">
            <Icon name="folder" />
            <span>{folder}</span>
          </p>
          <div class="button-row">
            <button
              type="button"
              class="button button-primary"
              disabled={!settings.data.canBackUpNow || busy || listFailed}
              onClick={() => void backUpNow()}
              data-testid="backup-history-back-up-now"
            >
              <Icon name="floppy-disk" />
              <span>{t('backup.history.backUpNow')}</span>
            </button>
          </div>
          <BackupProgress />
          {listing === null ? (
            <p class="hint">{t('common.loading')}</p>
          ) : 'problem' in listing ? (
            <div class="backup-history-problem" role="alert" data-testid="backup-history-problem">
              <p>{listing.problem}</p>
              <div class="button-row">
                <button type="button" class="button" onClick={() => void list()} data-testid="backup-history-retry">
                  <Icon name="arrow-clockwise" />
                  <span>{t('backup.history.tryAgain')}</span>
                </button>
                <button type="button" class="button" disabled={busy} onClick={() => void chooseFolder()}>
                  <Icon name="folder-open" />
                  <span>{t('backup.history.setFolder')}</span>
                </button>
              </div>
            </div>
          ) : listing.entries.length === 0 ? (
            <p class="hint" data-testid="backup-history-empty">
              {t('backup.history.empty')}
            </p>
          ) : (
            <ul class="backup-history-list" data-testid="backup-history-list">
              {listing.entries.map((entry) => (
                <li key={entry.fileName} class="backup-history-entry" data-testid="backup-history-entry">
                  <div class="backup-history-facts">
                    <strong>{entry.label}</strong>
                    <span class="backup-history-tags">
                      {entry.safety && <span class="badge">{t('backup.history.safety')}</span>}
                      {entry.workspace && <span class="badge">{entry.workspace}</span>}
                      <span>{entry.sealing}</span>
                      <span>{entry.size}</span>
                      {!entry.readable && <span class="badge badge-warn">{t('backup.history.notReadable')}</span>}
                    </span>
                  </div>
                  <div class="button-row">
                    <button
                      type="button"
                      class="button"
                      disabled={busy || !entry.readable}
                      aria-label={`${t('backup.history.load')}: ${entry.label}`}
                      onClick={() => void load(entry)}
                      data-testid="backup-history-load"
                    >
                      <Icon name="clock-counter-clockwise" />
                      <span>{t('backup.history.load')}</span>
                    </button>
                    <button
                      type="button"
                      class="icon-button"
                      disabled={busy}
                      aria-label={`${t('backup.history.delete')}: ${entry.label}`}
                      title={t('backup.history.delete')}
                      onClick={() => void remove(entry)}
                      data-testid="backup-history-delete"
                    >
                      <Icon name="trash" />
                    </button>
                  </div>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </Modal>
  );
}
