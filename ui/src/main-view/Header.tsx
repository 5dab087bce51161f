import { useEffect, useRef, useState } from 'preact/hooks';
import { invoke, type PluginHeaderAction, type PluginHeaderWidget } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { Menu, type MenuItem } from '../components/Menu';
import { PluginHeaderActions, pluginActionMenuItems } from '../plugins/PluginHeaderActions';
import { PluginHeaderWidgets } from '../plugins/PluginHeaderWidgets';
import { t } from '../i18n/i18n';
import { guard } from '../services/guard';
import { backupHistoryOpen, openCalendar, settingsOpen, settingsSection, statisticsOpen, timesheetOpen } from '../services/app-state';
import { invoiceOverview } from '../invoices/state';

interface HeaderProps {
  /** The data actions (timesheet, later invoices, …) show once the workspace has projects. */
  hasProjects: boolean;
  /** The workspace makes invoices: the overview shows. */
  invoicing: boolean;
  /** The workspace tracks time: the statistics show. */
  timeTracking: boolean;
  pluginActions: PluginHeaderAction[];
  pluginActionsCollapsed: boolean;
  /** The plugins' widgets; those placed beside the logo show here. */
  pluginWidgets: PluginHeaderWidget[];
}

const openTimesheet = () => (timesheetOpen.value = true);
const openBackupHistory = () => (backupHistoryOpen.value = true);
const openStatistics = () => (statisticsOpen.value = true);
const openSettings = () => {
  settingsSection.value = 'general';
  settingsOpen.value = true;
};
const toggleTheme = () => {
  const dark = document.documentElement.dataset.theme === 'dark';
  void guard(() => invoke('core.setTheme', { theme: dark ? 'light' : 'dark' }));
};

/** Whether the element is out of sight; it is watched while it exists. */
function useScrolledAway(element: { current: HTMLElement | null }): boolean {
  const [away, setAway] = useState(false);
  useEffect(() => {
    const target = element.current;
    if (!target) return;
    const observer = new IntersectionObserver(([entry]) => setAway(entry ? !entry.isIntersecting : false));
    observer.observe(target);
    return () => observer.disconnect();
  }, []);
  return away;
}

/**
 * The built-in actions first, then the plugins' actions (one menu when the user collapsed them);
 * settings stay at the end. While the header is scrolled out of view, a floating menu offers them all.
 */
export function Header({ hasProjects, invoicing, timeTracking, pluginActions, pluginActionsCollapsed, pluginWidgets }: HeaderProps) {
  const header = useRef<HTMLElement>(null);
  const scrolledAway = useScrolledAway(header);
  const floatingItems: MenuItem[] = [
    { id: 'theme', label: t('settings.general.darkMode'), icon: 'moon', onSelect: toggleTheme },
    { id: 'settings', label: t('settings.title'), icon: 'gear-six', onSelect: openSettings },
    ...(hasProjects ? [{ id: 'timesheet', label: t('timesheet.title'), icon: 'table', onSelect: openTimesheet }] : []),
    ...(hasProjects ? [{ id: 'calendar', label: t('calendar.title'), icon: 'calendar-dots', onSelect: () => openCalendar() }] : []),
    ...(timeTracking ? [{ id: 'statistics', label: t('statistics.open'), icon: 'chart-bar', onSelect: openStatistics }] : []),
    ...(invoicing ? [{ id: 'invoices', label: t('invoices.overview.title'), icon: 'receipt', onSelect: () => (invoiceOverview.value = {}) }] : []),
    { id: 'backups', label: t('backup.history.title'), icon: 'clock-counter-clockwise', onSelect: openBackupHistory },
    ...pluginActionMenuItems(pluginActions),
  ];

  return (
    <header class="app-header" ref={header}>
      <div class="app-title">
        <Icon name="clock-countdown" weight="fill" class="app-logo" />
        <h1>{t('app.title')}</h1>
        <PluginHeaderWidgets widgets={pluginWidgets} placement="beside-logo" />
      </div>
      <nav class="header-actions" aria-label={t('app.actions')}>
        {hasProjects && (
          <button type="button" class="button button-ghost" data-testid="timesheet-button" onClick={openTimesheet}>
            <Icon name="table" />
            <span>{t('timesheet.title')}</span>
          </button>
        )}
        {hasProjects && (
          <button type="button" class="button button-ghost" data-testid="calendar-button" onClick={() => openCalendar()}>
            <Icon name="calendar-dots" />
            <span>{t('calendar.title')}</span>
          </button>
        )}
        {timeTracking && (
          <button type="button" class="button button-ghost" data-testid="statistics-button" onClick={openStatistics}>
            <Icon name="chart-bar" />
            <span>{t('statistics.open')}</span>
          </button>
        )}
        {invoicing && (
          <button type="button" class="button button-ghost" data-testid="invoice-overview-button" onClick={() => (invoiceOverview.value = {})}>
            <Icon name="receipt" />
            <span>{t('invoices.overview.title')}</span>
          </button>
        )}
        <PluginHeaderActions actions={pluginActions} collapsed={pluginActionsCollapsed} />
        {pluginActions.length > 0 && (
          <button
            type="button"
            class="icon-button"
            aria-pressed={pluginActionsCollapsed}
            aria-label={t('plugins.header.collapse')}
            title={t('plugins.header.collapse')}
            onClick={() => void guard(() => invoke('core.saveSettings', { changes: { headerActionsCollapsed: !pluginActionsCollapsed } }))}
            data-testid="header-actions-collapse"
          >
            <Icon name={pluginActionsCollapsed ? 'caret-double-right' : 'caret-double-left'} />
          </button>
        )}
        <button type="button" class="button button-ghost" data-testid="backup-history-button" onClick={openBackupHistory}>
          <Icon name="clock-counter-clockwise" />
          <span>{t('backup.history.title')}</span>
        </button>
        <button type="button" class="button button-ghost" data-testid="settings-button" onClick={openSettings}>
          <Icon name="gear-six" />
          <span>{t('settings.title')}</span>
        </button>
      </nav>
      {scrolledAway && (
        <div class="floating-menu" data-testid="floating-menu">
          <Menu label={t('plugins.header.floatingMenu')} icon="list" items={floatingItems} testId="floating-menu-button" />
        </div>
      )}
    </header>
  );
}
