import { describe, expect, it } from 'vitest';
import type { CalendarImportPreview, CalendarImportView, PluginPanel } from '../src/bridge/bridge';
import { CalendarImportPanel } from '../src/plugins/calendar-import/CalendarImportPanel';
import { allByTestId, byTestId, choose, click, installBridge, mount, need, waitFor } from './helpers';

const panel: PluginPanel = {
  key: 'tallyhour.calendar-import:import',
  pluginId: 'tallyhour.calendar-import',
  id: 'import',
  title: 'Import calendar CSV',
  view: 'CalendarImportPanel',
  icon: 'calendar-plus',
  navHidden: false,
  compact: false,
  wide: true,
  contentLayout: 'workspace',
  guideTopicId: 'calendarImport',
};

const upload: CalendarImportView = {
  step: 'upload',
  reading: false,
  backupWarning: 'Create a backup before importing. An import can only be undone via a backup.',
  fileName: '',
  projects: [
    { id: 'p1', name: 'Website', color: '#ff0000' },
    { id: 'p2', name: 'Internal', color: null },
  ],
  projectId: 'p1',
  activities: [{ id: 'a1', name: 'Meetings' }],
  activityId: null,
  preview: null,
  result: null,
};

const previewed: CalendarImportPreview = {
  fileError: null,
  encodingNote: null,
  weekWarning: 'Filename says week 47, but the events fall in week 48.',
  errors: ['Line 4: end time is not after start time (skipped).'],
  summary: '2 events · 1 selected · 1 duplicates · …',
  emptyText: null,
  rows: [
    { record: 2, date: 'Nov 23, 2026', time: '9:00 – 10:00', duration: '1.00', note: 'Kickoff', tag: null, selected: true, selectable: true },
    { record: 3, date: 'Nov 23, 2026', time: '9:00 – 10:00', duration: '1.00', note: 'Kickoff', tag: { kind: 'duplicate', label: 'Duplicate' }, selected: false, selectable: false },
  ],
  page: 0,
  pageCount: 1,
  allSelected: true,
  importLabel: 'Import 1 events',
  canImport: true,
};

describe('calendar import panel', () => {
  it('chooses a file, waits for the read, imports and starts over', async () => {
    let view: CalendarImportView = upload;
    const bridge = installBridge({
      'query.calendarImport': () => view,
      'dialog.chooseFile': () => '/home/me/calendar_week47_2026.csv',
      'core.readCalendarImportFile': () => {
        view = { ...upload, reading: true };
        // The worker is done after the panel has asked once more.
        setTimeout(() => (view = { ...upload, step: 'preview', fileName: 'calendar_week47_2026.csv', preview: previewed }), 150);
        return null;
      },
      'core.setCalendarImportTarget': () => null,
      'core.selectCalendarImportEvents': () => null,
      'core.importCalendarEvents': () => {
        view = { ...upload, step: 'done', result: { text: '1 imported, 1 skipped.', failure: null } };
        return { imported: 1, skipped: 1, failed: 0 };
      },
      'core.resetCalendarImport': () => {
        view = upload;
        return null;
      },
    });
    const root = mount(<CalendarImportPanel panel={panel} params={{}} />);
    expect((await waitFor(() => byTestId('calendar-import-backup-warning', root)))?.textContent).toContain('Create a backup');
    expect(root.querySelector('#calendar-import-guide-title')?.textContent).toBe('Format guide');
    await click(need('calendar-import-choose', root));
    expect(bridge.calls('dialog.chooseFile')[0]).toEqual({
      options: { title: 'Choose a calendar CSV file', filters: [{ name: 'CSV files', patterns: ['*.csv', '*.CSV'], mimeTypes: ['text/csv'] }] },
    });
    expect(bridge.calls('core.readCalendarImportFile')[0]).toEqual({ path: '/home/me/calendar_week47_2026.csv' });
    await waitFor(() => byTestId('calendar-import-table', root), 2000);
    expect(need('calendar-import-week-warning', root).textContent).toBe('Filename says week 47, but the events fall in week 48.');
    expect(need('calendar-import-errors', root).textContent).toContain('Line 4');
    const boxes = allByTestId('calendar-import-row', root).map((row) => row.querySelector('input')!);
    expect(boxes.map((box) => [box.checked, box.disabled])).toEqual([
      [true, false],
      [false, true],
    ]);
    expect(boxes[0]!.getAttribute('aria-label')).toBe('Import the event of line 2');

    boxes[0]!.click();
    await waitFor(() => bridge.calls('core.selectCalendarImportEvents').length > 0);
    expect(bridge.calls('core.selectCalendarImportEvents')[0]).toEqual({ record: 2, selected: false });
    await choose(need<HTMLSelectElement>('calendar-import-project', root), 'p2');
    expect(bridge.calls('core.setCalendarImportTarget')[0]).toEqual({ projectId: 'p2', activityId: '' });

    await click(need('calendar-import-confirm', root));
    expect((await waitFor(() => byTestId('calendar-import-result', root)))?.textContent).toContain('1 imported, 1 skipped.');
    await click(need('calendar-import-another', root));
    await waitFor(() => byTestId('calendar-import-choose', root));
    expect(bridge.calls('core.resetCalendarImport')).toHaveLength(1);
  });

  it('reads nothing when the dialog is cancelled and shows file errors without a table', async () => {
    const failed: CalendarImportView = {
      ...upload,
      step: 'preview',
      fileName: 'big.csv',
      preview: { ...previewed, fileError: 'The file is too large (maximum 50 MB).', weekWarning: null, errors: [], summary: null, rows: [], canImport: false, importLabel: 'Import 0 events' },
    };
    let view = upload;
    const bridge = installBridge({
      'query.calendarImport': () => view,
      'dialog.chooseFile': () => null,
    });
    const root = mount(<CalendarImportPanel panel={panel} params={{}} />);
    await click(await waitFor(() => byTestId('calendar-import-choose', root)));
    expect(bridge.calls('core.readCalendarImportFile')).toHaveLength(0);

    view = failed;
    await bridge.emit('changed', { revision: 2, keys: ['entries'] });
    expect((await waitFor(() => byTestId('calendar-import-file-error', root)))?.textContent).toBe('The file is too large (maximum 50 MB).');
    expect(byTestId('calendar-import-table', root)).toBeNull();
    expect(need<HTMLButtonElement>('calendar-import-confirm', root).disabled).toBe(true);
  });
});
