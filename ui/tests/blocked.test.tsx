import { describe, expect, it } from 'vitest';
import { App } from '../src/main-view/App';
import { allByTestId, byTestId, choose, click, mount, need, noticeText, typeInto, waitFor } from './helpers';
import { installRecordedCore } from './recorded-core';

async function start(scenario: string) {
  const core = installRecordedCore(scenario);
  mount(<App />);
  await waitFor(() => byTestId('blocked-list') && allByTestId('blocked-row').length > 0);
  return core;
}

describe('blocked areas', () => {
  it('creates a weekly series on the weekday of its date', async () => {
    const core = await start('blocked-create');
    await click(need('blocked-add'));
    await waitFor(() => byTestId('blocked-dialog'));
    expect(need<HTMLInputElement>('blocked-time').value).toBe('02:00');
    expect(byTestId('blocked-series-note')).toBeNull();
    await typeInto(need<HTMLInputElement>('blocked-label'), 'Focus');
    await choose(need<HTMLSelectElement>('blocked-repeat'), 'weekly');
    // 2026-01-01 is a Thursday.
    await waitFor(() => need('blocked-weekday-3').getAttribute('aria-pressed') === 'true');
    expect(need('blocked-series-note').textContent).toBe(
      'Series: changes here apply to all occurrences. Change single occurrences directly in the calendar.',
    );
    await click(need('blocked-save'));
    expect(core.calls('core.addBlockedArea')).toHaveLength(1);
    expect(noticeText()).toBe('Blocked area created.');
    expect(byTestId('blocked-dialog')).toBeNull();
  });

  it('deletes one occurrence of a series after asking which', async () => {
    const core = await start('blocked-occurrence');
    const rows = allByTestId('blocked-row').length;
    await click(need('blocked-menu', allByTestId('blocked-row')[0]));
    await click(need('blocked-menu-delete'));
    expect(document.getElementById('confirm-title')!.textContent).toBe('Recurring occurrence');
    expect(document.getElementById('confirm-message')!.textContent).toBe('Delete only this occurrence or the whole series?');
    expect(need('confirm-alternative').textContent).toBe('Only this occurrence');
    expect(need('confirm-ok').textContent).toBe('Whole series');
    await click(need('confirm-alternative'));
    expect(core.calls('core.deleteBlockedOccurrence')).toEqual([{ areaId: 'lunch', date: '2026-01-01' }]);
    expect(noticeText()).toBe('Blocked area deleted.');
    await waitFor(() => allByTestId('blocked-row').length === rows - 1);
  });
});
