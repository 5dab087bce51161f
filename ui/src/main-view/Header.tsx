import { Icon } from '../components/Icon';
import { t } from '../i18n/i18n';
import { settingsOpen, timesheetOpen } from '../services/app-state';

/** The data actions (timesheet, later invoices, …) show once the workspace has projects. */
export function Header({ hasProjects }: { hasProjects: boolean }) {
  return (
    <header class="app-header">
      <div class="app-title">
        <Icon name="clock-countdown" weight="fill" class="app-logo" />
        <h1>{t('app.title')}</h1>
      </div>
      <nav class="header-actions" aria-label={t('app.actions')}>
        {hasProjects && (
          <button
            type="button"
            class="button button-ghost"
            data-testid="timesheet-button"
            onClick={() => (timesheetOpen.value = true)}
          >
            <Icon name="table" />
            <span>{t('timesheet.title')}</span>
          </button>
        )}
        <button
          type="button"
          class="button button-ghost"
          data-testid="settings-button"
          onClick={() => (settingsOpen.value = true)}
        >
          <Icon name="gear-six" />
          <span>{t('settings.title')}</span>
        </button>
      </nav>
    </header>
  );
}
