import { Icon } from '../components/Icon';
import { t } from '../i18n/i18n';
import { flags } from '../services/app-state';
import { backupWork, makeBackup } from '../backup/backup';

export function Banners() {
  const { persistFailed, storageDegraded } = flags.value;
  if (!persistFailed && !storageDegraded) return null;
  return (
    <div class="banners">
      {persistFailed && (
        <div class="banner banner-error" role="alert" data-testid="banner-persist-failed">
          <Icon name="warning" weight="fill" />
          <span>{t('banners.persistFailed')}</span>
          <button type="button" class="button" disabled={backupWork.value !== null} onClick={() => void makeBackup('download')} data-testid="banner-download-backup">
            <Icon name="download-simple" />
            <span>{t('banners.downloadBackup')}</span>
          </button>
        </div>
      )}
      {storageDegraded && (
        <div class="banner banner-warn" role="status" data-testid="banner-storage-degraded">
          <Icon name="database" weight="fill" />
          <span>{t('banners.storageDegraded')}</span>
        </div>
      )}
    </div>
  );
}
