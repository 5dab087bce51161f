import { afterEach, describe, expect, it } from 'vitest';
import type { CalendarSync, PluginContributions } from '../src/bridge/bridge';
import { DayActions, SyncActions } from '../src/calendar/PluginCalendarActions';
import { activePluginPanel, pluginContributions } from '../src/plugins/state';
import { currentNotice } from '../src/services/notices';
import { click, flush, installBridge, mount, need } from './helpers';

const filter = { customerId: 'all', projectId: 'all' };

function sync(changes: Partial<CalendarSync> = {}): CalendarSync {
  return {
    label: 'Push week',
    icon: 'cloud-arrow-up',
    canPush: true,
    reason: null,
    pull: { panelId: 'export', key: 'tallyhour.remote:export', label: 'Fetch week', icon: 'cloud-arrow-down', params: { pull: { from: '2026-01-12', to: '2026-01-18' } } },
    ...changes,
  };
}

afterEach(() => {
  pluginContributions.value = null;
  activePluginPanel.value = null;
});

describe('the calendar sync of a plugin', () => {
  it('pushes the shown entries and says what came of it', async () => {
    const bridge = installBridge({
      'query.calendarSync': () => sync(),
      'core.calendarSyncPush': () => ({ notice: '2 synced. 0 failed. 1 already up to date.' }),
    });
    const root = mount(<SyncActions view="week" date="2026-01-15" filter={filter} />);
    await flush();
    await click(need('calendar-sync-push', root));
    expect(bridge.calls('core.calendarSyncPush')).toEqual([{ view: 'week', date: '2026-01-15', filter }]);
    expect(currentNotice.value).toMatchObject({ kind: 'success', message: '2 synced. 0 failed. 1 already up to date.' });

    await click(need('calendar-sync-pull', root));
    expect(activePluginPanel.value).toEqual({ key: 'tallyhour.remote:export', params: { pull: { from: '2026-01-12', to: '2026-01-18' } } });
  });

  it('says why it cannot push, and shows nothing without a sync', async () => {
    installBridge({ 'query.calendarSync': () => sync({ canPush: false, reason: 'Connect your account first.', pull: null }) });
    const root = mount(<SyncActions view="day" date="2026-01-15" filter={filter} />);
    await flush();
    const push = need<HTMLButtonElement>('calendar-sync-push', root);
    expect(push.disabled).toBe(true);
    expect(push.title).toBe('Connect your account first.');
    expect(root.querySelector('[data-testid="calendar-sync-pull"]')).toBeNull();

    installBridge({ 'query.calendarSync': () => null });
    const none = mount(<SyncActions view="day" date="2026-01-15" filter={filter} />);
    await flush();
    expect(none.innerHTML).toBe('');
  });
});

describe('day actions of plugins', () => {
  it('open their panel on the day and name it', async () => {
    pluginContributions.value = {
      calendarDayActions: [{ key: 'tallyhour.review:open-day', pluginId: 'tallyhour.review', id: 'open-day', label: 'Review this day', icon: 'clock', panelId: 'review', order: 10 }],
    } as unknown as PluginContributions;
    const root = mount(<DayActions date="2026-01-15" />);
    const action = need('calendar-day-action-tallyhour.review:open-day', root);
    expect(action.getAttribute('aria-label')).toBe('Review this day: Thursday, January 15');
    await click(action);
    expect(activePluginPanel.value).toEqual({ key: 'tallyhour.review:review', params: { date: '2026-01-15' } });
  });
});
