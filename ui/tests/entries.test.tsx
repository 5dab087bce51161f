import { describe, expect, it } from 'vitest';
import { App } from '../src/main-view/App';
import { allByTestId, byTestId, choose, click, mount, need, noticeText, typeInto, waitFor } from './helpers';
import { installRecordedCore } from './recorded-core';

async function start(scenario: string) {
  const core = installRecordedCore(scenario);
  mount(<App />);
  await waitFor(() => byTestId('entry-add') && allByTestId('entry-row').length > 0);
  return core;
}

const row = (id: string) => document.querySelector<HTMLElement>(`[data-testid="entry-row"][data-entry-id="${id}"]`)!;

describe('manual entry form', () => {
  it('steps the typed duration, takes the activity’s billability and resets after saving', async () => {
    const core = await start('entries-add');
    expect(need<HTMLInputElement>('entry-add-date').value).toBe('2026-01-01');
    expect(need<HTMLInputElement>('entry-add-time').value).toBe('01:00');
    expect(need<HTMLInputElement>('entry-add-duration').placeholder).toBe('e.g. 2:30');
    expect(need<HTMLButtonElement>('entry-add-save').disabled).toBe(true);
    expect(need<HTMLButtonElement>('entry-add-minus').disabled).toBe(true);

    await typeInto(need<HTMLInputElement>('entry-add-duration'), '1:30');
    await waitFor(() => !need<HTMLButtonElement>('entry-add-save').disabled);
    expect(need<HTMLButtonElement>('entry-add-minus').disabled).toBe(false);
    await click(need('entry-add-plus'));
    await waitFor(() => need<HTMLInputElement>('entry-add-duration').value === '1:45');
    await choose(need<HTMLSelectElement>('entry-add-activity'), 's');
    await waitFor(() => !need<HTMLInputElement>('entry-add-billable').checked);

    await click(need('entry-add-save'));
    expect(core.calls('core.addEntry')).toEqual([
      { projectId: 'a', activityId: 's', startTime: 1_767_225_600_000, durationMs: 6_300_000, note: '', billable: false },
    ]);
    expect(noticeText()).toBe('Entry saved.');
    await waitFor(() => need<HTMLInputElement>('entry-add-duration').value === '');
    await waitFor(() => allByTestId('entry-row').length === 3);
    expect(need<HTMLSelectElement>('entry-add-activity').value).toBe('d');
  });

  it('shows the core’s refusal of an entry in a blocked area and keeps the form', async () => {
    const core = await start('entries-blocked');
    await typeInto(need<HTMLInputElement>('entry-add-time'), '11:30');
    await typeInto(need<HTMLInputElement>('entry-add-duration'), '2:00');
    await waitFor(() => !need<HTMLButtonElement>('entry-add-save').disabled);
    await click(need('entry-add-save'));
    expect(core.calls('core.addEntry')).toHaveLength(1);
    expect(noticeText()).toMatch(/^This time lies in a blocked area \(.+\)\. No time is tracked there\.$/);
    expect(byTestId('notice')!.dataset.kind).toBe('error');
    expect(need<HTMLInputElement>('entry-add-duration').value).toBe('2:00');
  });
});

describe('evaluation panel rows', () => {
  it('edits an entry in the dialog, sending only the changed note', async () => {
    const core = await start('entries-edit');
    await click(need('entry-edit', row('e1')));
    await waitFor(() => byTestId('entry-dialog'));
    expect(document.getElementById('entry-dialog-title')!.textContent).toBe('Edit entry');
    expect(need<HTMLInputElement>('entry-edit-note').value).toBe('Sketches');
    await typeInto(need<HTMLTextAreaElement>('entry-edit-note'), 'Sketches v2');
    await click(need('entry-edit-save'));
    // Only the note: the entry's times to the millisecond stay as the timer recorded them.
    expect(core.calls('core.updateEntry')).toEqual([{ entryId: 'e1', changes: { note: 'Sketches v2' } }]);
    expect(noticeText()).toBe('Time entry updated.');
    expect(byTestId('entry-dialog')).toBeNull();
    await waitFor(() => need('entry-note', row('e1')).textContent === 'Sketches v2');
  });

  it('asks before deleting, marks the row and then deletes it', async () => {
    const core = await start('entries-delete');
    await click(need('entry-delete', row('e1')));
    expect(document.getElementById('confirm-title')!.textContent).toBe('Delete time entry');
    expect(document.getElementById('confirm-message')!.textContent).toBe('Really delete this time entry?');
    await click(need('confirm-ok'));
    expect(row('e1').classList.contains('entry-row-removing')).toBe(true);
    expect(core.calls('core.deleteEntry')).toHaveLength(0);
    await waitFor(() => core.calls('core.deleteEntry').length === 1, 2_000);
    expect(core.calls('core.deleteEntry')).toEqual([{ entryId: 'e1' }]);
    await waitFor(() => noticeText() === 'Time entry deleted.');
    await waitFor(() => allByTestId('entry-row').length === 1);
  });

  it('restarts the timer from an entry', async () => {
    const core = await start('entries-restart');
    await click(need('entry-restart', row('e1')));
    expect(core.calls('core.restartEntry')).toEqual([{ entryId: 'e1' }]);
    expect(noticeText()).toBe('Timer started from the existing entry.');
    await waitFor(() => need('timer-toggle').textContent === 'Stop timer');
  });

  it.each([
    { scenario: 'entries-delete', entry: 'e2', action: 'entry-edit', text: 'Invoiced entries are locked. Cancel the invoice first.' },
    { scenario: 'entries-delete', entry: 'e2', action: 'entry-delete', text: 'Invoiced entries are locked. Cancel the invoice first.' },
    { scenario: 'entries-timer', entry: 'e1', action: 'entry-edit', text: 'Entries cannot be edited while a timer is running.' },
  ])('refuses $action on $entry in $scenario with the core’s reason', async ({ scenario, entry, action, text }) => {
    const core = await start(scenario);
    await click(need(action, row(entry)));
    expect(noticeText()).toBe(text);
    expect(byTestId('entry-dialog')).toBeNull();
    expect(byTestId('confirm-dialog')).toBeNull();
    expect([...core.calls('core.deleteEntry'), ...core.calls('core.restartEntry')]).toEqual([]);
  });

  it('offers no restart while a timer runs and shows the timer as the live row on top', async () => {
    await start('entries-timer');
    expect(byTestId('entry-restart', row('e1'))).toBeNull();
    expect(allByTestId('entry-live')).toHaveLength(1);
    expect(need('evaluation-panel').querySelector('[data-testid="entry-live"] + [data-testid="entry-row"]')).not.toBeNull();
  });
});
