import type { PluginHeaderAction } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { PluginHeaderActions } from '../plugins/PluginHeaderActions';
import { t } from '../i18n/i18n';
import { settingsOpen, settingsSection } from '../services/app-state';

interface HeaderProps {
  /** Will gate the built-in data actions (timesheet, invoices, …) once they join the header. */
  hasProjects: boolean;
  pluginActions: PluginHeaderAction[];
  pluginActionsCollapsed: boolean;
}

/** The built-in actions first, then the plugins' actions; settings stay at the end. */
export function Header({ pluginActions, pluginActionsCollapsed }: HeaderProps) {
  return (
    <header class="app-header">
      <div class="app-title">
        <Icon name="clock-countdown" weight="fill" class="app-logo" />
        <h1>{t('app.title')}</h1>
      </div>
      <nav class="header-actions" aria-label={t('app.actions')}>
        <PluginHeaderActions actions={pluginActions} collapsed={pluginActionsCollapsed} />
        <button
          type="button"
          class="button button-ghost"
          data-testid="settings-button"
          onClick={() => {
            settingsSection.value = 'general';
            settingsOpen.value = true;
          }}
        >
          <Icon name="gear-six" />
          <span>{t('settings.title')}</span>
        </button>
      </nav>
    </header>
  );
}
