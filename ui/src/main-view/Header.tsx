import type { PluginHeaderAction } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { PluginHeaderActions } from '../plugins/PluginHeaderActions';
import { t } from '../i18n/i18n';
import { settingsOpen, settingsSection, timesheetOpen } from '../services/app-state';
import { invoiceOverview } from '../invoices/state';

interface HeaderProps {
  /** The data actions (timesheet, later invoices, …) show once the workspace has projects. */
  hasProjects: boolean;
  /** The workspace makes invoices: the overview shows. */
  invoicing: boolean;
  pluginActions: PluginHeaderAction[];
  pluginActionsCollapsed: boolean;
}

/** The built-in actions first, then the plugins' actions; settings stay at the end. */
export function Header({ hasProjects, invoicing, pluginActions, pluginActionsCollapsed }: HeaderProps) {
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
        {invoicing && (
          <button type="button" class="button button-ghost" data-testid="invoice-overview-button" onClick={() => (invoiceOverview.value = {})}>
            <Icon name="receipt" />
            <span>{t('invoices.overview.title')}</span>
          </button>
        )}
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
