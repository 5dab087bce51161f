import { Icon } from '../components/Icon';
import { t } from '../i18n/i18n';
import { settingsOpen } from '../services/app-state';

/** `hasProjects` will gate the data actions (timesheet, invoices, …) once they join the header. */
export function Header(_props: { hasProjects: boolean }) {
  return (
    <header class="app-header">
      <div class="app-title">
        <Icon name="clock-countdown" weight="fill" class="app-logo" />
        <h1>{t('app.title')}</h1>
      </div>
      <nav class="header-actions" aria-label={t('app.actions')}>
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
