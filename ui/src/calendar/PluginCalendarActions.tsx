// What plugins add to the calendar: actions on each day, and the push and fetch of a calendar sync.
import { useState } from 'preact/hooks';
import { invoke, type CalendarFilter } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { t } from '../i18n/i18n';
import { openPluginPanel, pluginContributions } from '../plugins/state';
import { guard } from '../services/guard';
import { notify } from '../services/notices';
import { useView } from '../services/views';
import { formatDate } from './dates';

/** The plugins' actions for one day, each opening its plugin's panel on that day. */
export function DayActions({ date }: { date: string }) {
  const actions = pluginContributions.value?.calendarDayActions ?? [];
  if (actions.length === 0) return null;
  const day = formatDate(date, { weekday: 'long', day: 'numeric', month: 'long' });
  return (
    <span class="calendar-day-actions">
      {actions.map((action) => {
        const label = t('calendar.dayAction', { action: action.label, day });
        return (
          <button
            key={action.key}
            type="button"
            class="icon-button"
            aria-label={label}
            title={label}
            data-testid={`calendar-day-action-${action.key}`}
            onClick={() => openPluginPanel(`${action.pluginId}:${action.panelId}`, { date })}
          >
            <Icon name={action.icon} />
          </button>
        );
      })}
    </span>
  );
}

/**
 * The push of the shown entries to the calendar sync a plugin offers, and its fetch, which opens the
 * plugin's panel on the shown days. Nothing without a sync.
 */
export function SyncActions({ view, date, filter }: { view: 'week' | 'day'; date: string; filter: CalendarFilter }) {
  const sync = useView('query.calendarSync', { view, date }, ['entries', 'plugins']).data;
  const [pushing, setPushing] = useState(false);
  if (!sync) return null;
  const push = async () => {
    setPushing(true);
    const pushed = await guard(() => invoke('core.calendarSyncPush', { view, date, filter }));
    setPushing(false);
    if (pushed.ok) notify.success(pushed.value.notice);
  };
  return (
    <div class="calendar-sync" role="group" aria-label={sync.label}>
      <button type="button" class="button" data-testid="calendar-sync-push" disabled={!sync.canPush || pushing} title={sync.reason ?? undefined} onClick={() => void push()}>
        <Icon name={sync.icon} />
        <span>{sync.label}</span>
      </button>
      {sync.pull && (
        <button type="button" class="button button-ghost" data-testid="calendar-sync-pull" onClick={() => openPluginPanel(sync.pull!.key, sync.pull!.params as Record<string, unknown>)}>
          <Icon name={sync.pull.icon} />
          <span>{sync.pull.label}</span>
        </button>
      )}
    </div>
  );
}
