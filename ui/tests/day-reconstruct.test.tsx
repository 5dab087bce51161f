import { describe, expect, it } from 'vitest';
import type { PluginPanel } from '../src/bridge/bridge';
import { ConfirmHost } from '../src/components/ConfirmHost';
import { NoticeHost } from '../src/components/NoticeHost';
import type { PanelHooks } from '../src/plugins/panel-controls';
import { DayReconstructPanel } from '../src/plugins/day-reconstruct/DayReconstructPanel';
import type { DayItem, DayView, EditorView, ProfileView } from '../src/plugins/day-reconstruct/types';
import { byTestId, click, installBridge, key, mount, need, noticeText, typeInto, waitFor } from './helpers';

const panel: PluginPanel = {
  key: 'tallyhour.day-reconstruct:reconstruct',
  pluginId: 'tallyhour.day-reconstruct',
  id: 'reconstruct',
  title: 'Reconstruct day',
  view: 'DayReconstructPanel',
  icon: 'clock-counter-clockwise',
  navHidden: false,
  compact: false,
  wide: true,
  contentLayout: 'workspace',
  guideTopicId: 'dayReconstruct',
};

const entry = (id: string, start: number, end: number, text: string): DayItem => ({
  key: `entry-${start}`,
  type: 'entry',
  start,
  end,
  startText: text.slice(0, 5),
  endText: text.slice(6),
  durationText: '1:00 h',
  emptyDay: false,
  boundaryText: '',
  entry: { id, projectName: 'Web', projectColor: null, activityName: 'Design', note: '', locked: false, running: false },
  range: null,
  gap: null,
});

const gap: DayItem = {
  key: 'gap-10',
  type: 'gap',
  start: 10,
  end: 11,
  startText: '10:00',
  endText: '11:00',
  durationText: '1:00 h',
  emptyDay: false,
  boundaryText: '',
  entry: null,
  range: null,
  gap: {
    best: { projectId: 'p1', activityId: 'a1', label: 'Web › Design', reason: 'same-neighbors', reasonText: 'Used before and after' },
    fillTooltip: 'Fill gap from 10:00 to 11:00 (1:00 h) with Web › Design',
    fillWith: null,
    likeBefore: null,
    likeAfter: { projectId: 'p1', activityId: 'a1', label: 'Web › Design' },
    canExtendPrevious: false,
    canMoveFollowing: true,
  },
};

const day: DayView = {
  date: '2026-03-02',
  previousDate: '2026-03-01',
  nextDate: '2026-03-03',
  gapCount: 1,
  gapText: '1 open gap',
  overridden: false,
  items: [entry('e0', 9, 10, '09:00-10:00'), gap, entry('e2', 11, 12, '11:00-12:00')],
  mergeGroups: [],
  canUndoLast: false,
  hasDrafts: false,
};

const editor: EditorView = {
  title: 'Open gap',
  mode: 'create',
  entryId: '',
  draftId: '',
  locked: false,
  start: '10:00',
  end: '11:00',
  projectId: 'p1',
  activityId: 'a1',
  note: '',
  label: '',
  laterCount: 0,
  moveHint: '',
  recommended: gap.gap!.best,
  more: [],
  choices: { projects: [{ id: 'p1', name: 'Web' }], activities: { p1: [{ id: 'a1', name: 'Design' }] } },
  durations: { options: [{ minutes: 60, label: '1:00 h', end: '11:00' }], current: '1:00 h', currentMinutes: 60 },
};

const day0 = Object.fromEntries(
  ['mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun'].map((key) => [key, { active: key === 'mon', start: '08:00', end: '17:00', breaks: [] }]),
);

function show(controls?: { register: (hooks: PanelHooks | null) => void }) {
  return mount(
    <>
      <DayReconstructPanel panel={panel} params={{ date: '2026-03-02' }} controls={controls} />
      <NoticeHost />
      <ConfirmHost />
    </>,
  );
}

describe('day reconstruction panel', () => {
  it('fills a gap from its best suggestion and offers Undo', async () => {
    const bridge = installBridge({
      'core.dayPanelOpened': () => null,
      'query.dayReconstruct': () => day,
      'core.dayFillGap': () => ({ message: 'Gap from 10:00 to 11:00 was filled.', undo: 7, entryId: 'new' }),
      'core.dayUndo': () => ({ message: 'The newly created time entry was removed.', undo: null, entryId: null }),
    });
    const root = show();
    const fill = await waitFor(() => byTestId('day-fill-gap', root));
    expect(need('day-gap-count', root).textContent).toBe('1 open gap');
    expect(fill.getAttribute('title')).toBe('Fill gap from 10:00 to 11:00 (1:00 h) with Web › Design');
    await click(fill);
    await waitFor(() => noticeText() === 'Gap from 10:00 to 11:00 was filled.');
    expect(bridge.calls('core.dayFillGap')).toEqual([{ date: '2026-03-02', start: 10, end: 11, projectId: 'p1', activityId: 'a1' }]);
    await click(need('notice-action'));
    await waitFor(() => noticeText() === 'The newly created time entry was removed.');
    expect(bridge.calls('core.dayUndo')).toEqual([{ token: 7 }]);
  });

  it('offers the gap menu with its disabled items and Escape closes the editor before the panel', async () => {
    installBridge({
      'core.dayPanelOpened': () => null,
      'query.dayReconstruct': () => day,
      'query.dayEditor': () => editor,
      'query.dayDurations': () => editor.durations,
    });
    const root = show();
    await click(await waitFor(() => byTestId('day-gap-menu-10', root)));
    const items = [...document.querySelectorAll<HTMLButtonElement>('[role="menuitem"]')];
    expect(items.map((item) => [item.textContent, item.disabled || item.getAttribute('aria-disabled') === 'true'])).toEqual([
      ['Like before', true],
      ['Like after', false],
      ['Mark as break', false],
      ['Intentionally leave empty', false],
      ['Extend previous entry', true],
      ['Move following entry earlier', false],
    ]);
    await key(items[1]!, 'Escape');

    await click(need('day-review-first', root));
    await waitFor(() => byTestId('day-editor', root));
    expect(need<HTMLInputElement>('day-editor-start', root).value).toBe('10:00');
    expect(root.textContent).toContain('Already applied (editable below).');
    await key(need('day-editor-start', root), 'Escape');
    await waitFor(() => byTestId('day-editor', root) === null);
    expect(root.textContent).toContain('Select a gap, entry, break, or edge time on the left.');
  });

  it('asks before closing with unsaved profile changes', async () => {
    let hooks: PanelHooks | null = null;
    const profile = (edited: unknown): ProfileView => ({
      stored: day0 as ProfileView['stored'],
      profile: (edited ?? day0) as ProfileView['profile'],
      errors: [],
      errorsByDay: {},
      unsaved: edited !== undefined,
      canCopyMonday: true,
      copied: day0 as ProfileView['copied'],
    });
    installBridge({
      'core.dayPanelOpened': () => null,
      'query.dayReconstruct': () => day,
      'query.dayProfile': ({ profile: edited }) => profile(edited),
    });
    const root = show({ register: (given) => (hooks = given) });
    await click(await waitFor(() => byTestId('day-open-profile', root)));
    await waitFor(() => byTestId('day-profile', root));
    expect(await hooks!.canClose!()).toBe(true);
    await typeInto(need<HTMLInputElement>('day-profile-mon-start', root), '09:00');
    await waitFor(() => root.textContent?.includes('Unsaved changes'));
    const asked = hooks!.canClose!();
    await waitFor(() => byTestId('confirm-dialog'));
    expect(document.body.textContent).toContain('You have unsaved working-hours profile changes. Continuing will discard them.');
    await click(need('confirm-cancel'));
    expect(await asked).toBe(false);
    expect(hooks!.reopenParams!()).toEqual({ date: '2026-03-02', resume: true });
  });
});
