import { afterEach, describe, expect, it } from 'vitest';
import type { CalendarBackground, CalendarModeItem, CalendarModes, CalendarModeWeek, CalendarWeek } from '../src/bridge/bridge';
import { CalendarDialog } from '../src/calendar/CalendarDialog';
import { ModeEditor, ModeItemMenu, ModeToolbar } from '../src/calendar/CalendarModes';
import { ModeGrid, type EditorTarget } from '../src/calendar/ModeGrid';
import { registerPluginViews } from '../src/plugins/registry';
import { openDialog } from '../src/services/confirm';
import { currentNotice } from '../src/services/notices';
import { allByTestId, byTestId, cleanup, click, flush, installBridge, key, mount, need, refusal, waitFor } from './helpers';

const MODE = 'tallyhour.agenda:appointments';
const days = ['2026-01-12', '2026-01-13', '2026-01-14', '2026-01-15', '2026-01-16', '2026-01-17', '2026-01-18'].map((date, index) => ({
  date,
  start: 1_768_172_400_000 + index * 86_400_000,
  end: 1_768_172_400_000 + (index + 1) * 86_400_000,
  today: false,
}));

function item(changes: Partial<CalendarModeItem> = {}): CalendarModeItem {
  return {
    kind: 'item',
    itemId: 'a',
    title: 'Standup',
    subtitle: 'Room 4',
    icon: null,
    hue: 210,
    state: null,
    readOnly: false,
    itemStart: 1_768_464_000_000,
    itemEnd: 1_768_467_600_000,
    can: { move: true, open: true, menu: true },
    day: 3,
    start: 1_768_464_000_000,
    end: 1_768_467_600_000,
    startMinute: 540,
    endMinute: 600,
    continuesBefore: false,
    continuesAfter: false,
    lane: 0,
    lanes: 1,
    ...changes,
  };
}

function modeWeek(changes: Partial<CalendarModeWeek> = {}): CalendarModeWeek {
  return {
    mode: MODE,
    label: 'Appointments',
    view: 'week',
    date: '2026-01-15',
    title: 'CW 3',
    from: '2026-01-12',
    to: '2026-01-18',
    days,
    items: [item(), item({ itemId: 'b', title: 'Board', readOnly: true, can: { move: false, open: false, menu: false }, lane: 1, lanes: 2, state: 'conflict' })],
    allDay: [
      {
        kind: 'item',
        itemId: 'holiday',
        title: 'Holiday',
        subtitle: null,
        icon: null,
        hue: null,
        state: null,
        readOnly: false,
        itemStart: 0,
        itemEnd: 1,
        can: { move: true, open: true, menu: true },
        firstDay: 3,
        lastDay: 4,
        row: 0,
      },
    ],
    entriesBehind: true,
    filter: { customerId: 'all', projectId: 'all' },
    background: [
      {
        entryId: 'e1',
        projectName: 'Web',
        note: '',
        hue: 140,
        day: 3,
        start: 0,
        end: 1,
        startMinute: 480,
        endMinute: 540,
        continuesBefore: false,
        continuesAfter: false,
        lane: 0,
        lanes: 1,
      },
    ],
    filters: [
      { id: 'work', label: 'Work', hue: 210, visible: true },
      { id: 'home', label: 'Home', hue: null, visible: false },
    ],
    filtersLabel: 'Calendars',
    canFilter: true,
    toolbar: [
      { id: 'clear', label: 'Clear week', icon: 'trash', iconOnly: false, disabled: false, confirm: { title: 'Clear?', message: 'All go.', confirmLabel: 'Clear', tone: 'danger' } },
      { id: 'read', label: 'Read again', icon: 'arrows-clockwise', iconOnly: true, disabled: true, confirm: null },
    ],
    sync: { status: 'pending', label: '2 changes wait' },
    canSync: true,
    empty: null,
    editor: null,
    create: 'call',
    open: 'call',
    now: 0,
    ...changes,
  };
}

const ref = { mode: MODE, itemId: 'a', itemStart: 1_768_464_000_000, itemEnd: 1_768_467_600_000 };

afterEach(() => {
  cleanup();
  openDialog.value?.answer(null);
});

describe('the grid of a plugin mode', () => {
  it('draws the items in their lanes, the all-day bands and the entries behind them', () => {
    installBridge({});
    const root = mount(<ModeGrid view={modeWeek()} onMenu={() => undefined} onEditor={() => undefined} onChanged={() => undefined} />);
    const [standup, board] = allByTestId('calendar-item', root);
    expect(standup!.style.width).toBe('calc(100% - 4px)');
    expect(board!.style.left).toBe('calc(50% + 2px)');
    expect(board!.getAttribute('aria-label')).toBe('Standup · Room 4 · Conflict · Read only'.replace('Standup', 'Board'));
    expect(standup!.querySelector('.calendar-resize')).not.toBeNull();
    expect(board!.querySelector('.calendar-resize')).toBeNull();
    expect(need('calendar-band', root).style.gridColumn).toBe('5 / 7');
    const behind = need('calendar-background-entry', root);
    expect(behind.getAttribute('aria-hidden')).toBe('true');
    expect(behind.textContent).toBe('Web');
  });

  it('opens an item, and draws a new one from the keyboard through the mode', async () => {
    const bridge = installBridge({
      'core.calendarModeOpen': () => null,
      'query.calendarDrag': (args) => ({ started: true, date: args.anchorDate, startMinute: 480, endMinute: 495, start: 100, end: 200, changed: true, refusal: null }),
      'core.calendarModeCreate': () => null,
    });
    let changed = 0;
    const root = mount(<ModeGrid view={modeWeek()} onMenu={() => undefined} onEditor={() => undefined} onChanged={() => changed++} />);
    const [standup, board] = allByTestId('calendar-item', root);
    await key(standup!, 'Enter');
    await key(board!, 'Enter');
    expect(bridge.calls('core.calendarModeOpen')).toEqual([ref]);

    await key(allByTestId('calendar-column', root)[2]!, 'Enter');
    await flush();
    expect(bridge.calls('query.calendarDrag')[0]).toMatchObject({ action: 'create', kind: 'item', anchorDate: '2026-01-14' });
    expect(bridge.calls('core.calendarModeCreate')).toEqual([{ mode: MODE, startTime: 100, endTime: 200 }]);
    expect(changed).toBe(2);
  });

  it('moves an item with the arrow keys, and says why the core refused', async () => {
    const bridge = installBridge({
      'query.calendarDrag': () => ({ started: true, date: '2026-01-15', startMinute: 555, endMinute: 615, start: 300, end: 400, changed: true, refusal: null }),
      'core.calendarModeChange': () => {
        throw refusal('calendarItemReadOnly', 'This item is read-only.');
      },
    });
    const root = mount(<ModeGrid view={modeWeek()} onMenu={() => undefined} onEditor={() => undefined} onChanged={() => undefined} />);
    await key(allByTestId('calendar-item', root)[0]!, 'ArrowDown');
    await flush();
    expect(bridge.calls('core.calendarModeChange')).toEqual([{ ...ref, startTime: 300, endTime: 400 }]);
    expect(currentNotice.value).toMatchObject({ kind: 'error', message: 'This item is read-only.' });
  });

  it("opens the mode's editor on an item or on a drawn span when the mode works through one", async () => {
    const bridge = installBridge({
      'query.calendarDrag': (args) => ({ started: true, date: args.anchorDate, startMinute: 480, endMinute: 495, start: 100, end: 200, changed: true, refusal: null }),
    });
    const targets: EditorTarget[] = [];
    const root = mount(<ModeGrid view={modeWeek({ editor: 'AgendaEditor', create: 'editor', open: 'editor' })} onMenu={() => undefined} onEditor={(target) => targets.push(target)} onChanged={() => undefined} />);
    await key(allByTestId('calendar-item', root)[0]!, 'Enter');
    await key(allByTestId('calendar-column', root)[0]!, 'Enter');
    await flush();
    expect(targets.map((target) => target.item?.itemId ?? target.span)).toEqual(['a', { start: 100, end: 200 }]);
    expect(bridge.calls('core.calendarModeOpen')).toEqual([]);
  });

  it('without drawing or items says what the mode says', () => {
    installBridge({});
    const root = mount(<ModeGrid view={modeWeek({ items: [], allDay: [], create: null, empty: 'No proposals in this period.' })} onMenu={() => undefined} onEditor={() => undefined} onChanged={() => undefined} />);
    expect(need('calendar-mode-empty', root).textContent).toBe('No proposals in this period.');
    expect(allByTestId('calendar-column', root)[0]!.getAttribute('aria-label')).toBe('Monday, January 12');
  });
});

describe('the bar of a plugin mode', () => {
  it('switches filters, asks before a confirmed action and syncs', async () => {
    const bridge = installBridge({ 'core.calendarModeFilter': () => null, 'core.calendarModeToolbar': () => null, 'core.calendarModeSync': () => null });
    let changed = 0;
    const root = mount(<ModeToolbar view={modeWeek()} onChanged={() => changed++} />);
    await click(need('calendar-mode-filter-home', root));
    expect(bridge.calls('core.calendarModeFilter')).toEqual([{ mode: MODE, filterId: 'home', visible: true }]);
    expect(need('calendar-mode-filter-work', root).getAttribute('aria-pressed')).toBe('true');
    expect(need<HTMLButtonElement>('calendar-mode-action-read', root).disabled).toBe(true);
    expect(need('calendar-mode-action-read', root).getAttribute('aria-label')).toBe('Read again');

    void click(need('calendar-mode-action-clear', root));
    const asked = await waitFor(() => openDialog.value);
    expect(asked.options).toMatchObject({ title: 'Clear?', message: 'All go.', confirmLabel: 'Clear', tone: 'danger' });
    asked.answer(null);
    await flush();
    expect(bridge.calls('core.calendarModeToolbar')).toEqual([]);
    void click(need('calendar-mode-action-clear', root));
    (await waitFor(() => openDialog.value)).answer('confirm');
    await flush();
    expect(bridge.calls('core.calendarModeToolbar')).toEqual([{ mode: MODE, view: 'week', date: '2026-01-15', actionId: 'clear' }]);

    expect(need('calendar-mode-sync', root).textContent).toBe('2 changes wait');
    await click(need('calendar-mode-sync-now', root));
    expect(bridge.calls('core.calendarModeSync')).toEqual([{ mode: MODE }]);
    expect(changed).toBe(3);
  });

  it('offers the item menu the mode answers and hands the choice back', async () => {
    const bridge = installBridge({
      'query.calendarModeMenu': () => [
        { id: 'open', label: 'Edit', icon: null, danger: false, disabled: false, opens: true },
        { id: 'duplicate', label: 'Duplicate', icon: 'copy', danger: false, disabled: true, opens: false },
        { id: 'delete', label: 'Delete', icon: null, danger: true, disabled: false, opens: false },
      ],
      'core.calendarModeMenuSelect': () => null,
    });
    let closed = false;
    const opened: string[] = [];
    const root = mount(
      <ModeItemMenu mode={MODE} request={{ item: item(), x: 10, y: 20 }} onClose={() => (closed = true)} onOpen={(chosen) => opened.push(chosen.itemId)} onChanged={() => undefined} />,
    );
    await flush();
    expect(bridge.calls('query.calendarModeMenu')).toEqual([ref]);
    expect(need('calendar-mode-menu', root).getAttribute('aria-label')).toBe('Actions for Standup');
    expect(need<HTMLButtonElement>('calendar-mode-menu-duplicate', root).disabled).toBe(true);
    await click(need('calendar-mode-menu-delete', root));
    expect(bridge.calls('core.calendarModeMenuSelect')).toEqual([{ ...ref, entryId: 'delete' }]);
    expect(closed).toBe(true);
    await click(need('calendar-mode-menu-open', root));
    expect(opened).toEqual(['a']);
    expect(bridge.calls('core.calendarModeMenuSelect')).toHaveLength(1);
  });
});

describe('the editor of a mode', () => {
  let unregister = () => {};
  afterEach(() => unregister());

  it("is the plugin's view by the name the mode gives, and a missing one is reported", async () => {
    unregister = registerPluginViews({
      calendarEditor: {
        AgendaEditor: ({ mode, span }) => (
          <p data-testid="agenda-editor">
            {mode} {span?.start}–{span?.end}
          </p>
        ),
      },
    });
    installBridge({});
    const target: EditorTarget = { item: null, span: { start: 100, end: 200 } };
    const root = mount(<ModeEditor view={modeWeek({ editor: 'AgendaEditor' })} target={target} onClose={() => undefined} />);
    expect(need('agenda-editor', root).textContent).toBe(`${MODE} 100–200`);

    let closed = false;
    mount(<ModeEditor view={modeWeek({ editor: 'GoneEditor' })} target={target} onClose={() => (closed = true)} />);
    await flush();
    expect(closed).toBe(true);
    expect(currentNotice.value).toMatchObject({ kind: 'error', message: 'This action is not available.' });
  });
});

describe('the calendar dialog with modes', () => {
  const tracking: CalendarModes['modes'][number] = { key: 'tracking', label: 'Time tracking', icon: 'clock' };
  const agenda: CalendarModes['modes'][number] = { key: MODE, label: 'Appointments', icon: 'calendar-dots' };

  function calendarWeek(): CalendarWeek {
    return {
      view: 'week',
      date: '2026-01-15',
      title: 'CW 3',
      week: 3,
      from: '2026-01-12',
      to: '2026-01-18',
      days: days.map((day) => ({ ...day, totalMs: 0 })),
      totalMs: 0,
      segments: [],
      blocked: [],
      workday: { startMinutes: 480, endMinutes: 1020 },
      filter: { customerId: 'all', projectId: 'all' },
      brushProjectId: null,
      draw: null,
      drawRefusal: null,
      highlight: [],
      scrollMinute: null,
      timerRunning: false,
      confirmDelete: true,
      now: 0,
    };
  }

  function bridgeWith(
    modes: CalendarModes,
    background: CalendarBackground = { offered: true, shown: true, items: [], allDay: [] },
    storedView: 'week' | 'day' | 'year' = 'week',
  ) {
    const stored = { ...modes };
    return installBridge({
      'query.calendarPreferences': () => ({ view: storedView, filter: {}, brushProjectId: null }),
      'query.calendarModes': () => ({ ...stored }),
      'query.calendarChoices': () => ({ customers: [{ value: 'all', label: 'All customers' }], projects: [{ value: 'all', label: 'All projects' }], brush: [] }),
      'query.calendarWeek': () => calendarWeek(),
      'query.calendarSync': () => null,
      'query.calendarMode': () => modeWeek(),
      'query.calendarBackground': () => background,
      'core.saveCalendarPreferences': (args) => {
        if (typeof args.mode === 'string') stored.active = args.mode;
        if (typeof args.background === 'boolean') stored.background = args.background;
        return null;
      },
    });
  }

  it('opens in the remembered mode and switches back to time tracking', async () => {
    const bridge = bridgeWith({ modes: [tracking, agenda], active: MODE, backgroundOffered: false, background: true });
    const root = mount(<CalendarDialog targets={[]} onClose={() => undefined} />);
    await waitFor(() => byTestId('calendar-mode-grid', root));
    expect(bridge.calls('query.calendarWeek')).toEqual([]);
    expect(need(`calendar-mode-${MODE}`, root).getAttribute('aria-pressed')).toBe('true');
    expect(byTestId('calendar-brush', root)).toBeNull();

    await click(need('calendar-mode-tracking', root));
    await waitFor(() => byTestId('calendar-grid', root));
    expect(bridge.calls('core.saveCalendarPreferences')).toEqual([{ mode: 'tracking' }]);
    expect(byTestId('calendar-background-toggle', root)).toBeNull();
  });

  it('draws the items of other modes behind the entries and hides them when switched off', async () => {
    const behind = item({ itemId: 'x', title: 'Dentist', mode: MODE, modeLabel: 'Appointments' });
    const bridge = bridgeWith({ modes: [tracking, agenda], active: 'tracking', backgroundOffered: true, background: true }, { offered: true, shown: true, items: [behind], allDay: [] });
    const root = mount(<CalendarDialog targets={[]} onClose={() => undefined} />);
    const drawn = await waitFor(() => byTestId('calendar-background-item', root));
    expect(drawn.title).toBe('Appointments: Dentist');
    const toggle = need<HTMLInputElement>('calendar-background-toggle', root);
    expect(toggle.checked).toBe(true);
    expect(toggle.parentElement!.textContent).toBe('Appointments behind time tracking');

    await click(toggle);
    expect(bridge.calls('core.saveCalendarPreferences')).toEqual([{ background: false }]);
    await waitFor(() => !byTestId('calendar-background-item', root));
    expect(need<HTMLInputElement>('calendar-background-toggle', root).checked).toBe(false);
  });

  it('shows entries it was opened on in time tracking whatever mode was chosen', async () => {
    bridgeWith({ modes: [tracking, agenda], active: MODE, backgroundOffered: false, background: true });
    const root = mount(<CalendarDialog targets={['e1']} onClose={() => undefined} />);
    await waitFor(() => byTestId('calendar-grid', root));
    expect(need('calendar-mode-tracking', root).getAttribute('aria-pressed')).toBe('true');
  });

  it.each(['day', 'year'] as const)('shows the week the core answers for entries it was opened on, though the %s view was remembered', async (storedView) => {
    const bridge = bridgeWith({ modes: [tracking], active: 'tracking', backgroundOffered: false, background: true }, undefined, storedView);
    const root = mount(<CalendarDialog targets={['e1', 'e2']} onClose={() => undefined} />);
    await waitFor(() => byTestId('calendar-view-week', root)?.getAttribute('aria-pressed') === 'true');
    expect(byTestId('calendar-grid', root)).not.toBeNull();
    expect(bridge.calls('query.calendarWeek').map((args) => args.targets)).toContainEqual(['e1', 'e2']);
    expect(bridge.calls('query.calendarYear')).toEqual([]);
  });
});
