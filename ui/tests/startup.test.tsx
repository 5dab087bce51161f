import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Startup } from '../src/startup/Startup';
import { rawDownloaded, resetStartup } from '../src/startup/startup';
import { flags } from '../src/services/app-state';
import { resetReadiness } from '../src/services/readiness';
import { byTestId, click, mount, need, refusal, waitFor } from './helpers';
import { installRecordedCore } from './recorded-core';

const started = { mode: 'database', degraded: false, migrated: false, revision: 1 };
const corrupt = {
  code: 'storage-corrupt',
  message: 'Stored data under "tallyhour-v1" could not be read: syntax error',
  key: 'tallyhour-v1',
  raw: '{',
  fileName: 'tallyhour-raw-tallyhour-v1-2026-01-05.json',
};

/** The fake core whose `storage.initialise` answers with the given outcomes in turn. */
function coreStarting(...outcomes: (object | Error)[]) {
  const bridge = installRecordedCore('empty');
  let call = 0;
  bridge.handlers['storage.initialise'] = () => {
    const outcome = outcomes[Math.min(call++, outcomes.length - 1)]!;
    if ('code' in outcome) throw outcome;
    return outcome;
  };
  return bridge;
}

async function answerConfirm(yes: boolean) {
  await click(need(yes ? 'confirm-ok' : 'confirm-cancel'));
}

describe('start-up screens', () => {
  beforeEach(() => {
    resetStartup();
    resetReadiness();
    flags.value = { persistFailed: false, storageDegraded: false };
  });
  afterEach(() => {
    delete window.__TALLYHOUR_BOOT__;
    vi.restoreAllMocks();
  });

  it('opens the main view once storage has started, with the degraded banner when storage is limited', async () => {
    const bridge = coreStarting({ ...started, mode: 'fallback', degraded: true });
    mount(<Startup />);
    await waitFor(() => byTestId('projects-panel'));
    expect(bridge.calls('storage.initialise')).toEqual([{ limited: false }]);
    expect(byTestId('banner-storage-degraded')).not.toBeNull();
  });

  it('shows the error card, which ends the splash; "Try again" and "Start in limited mode" start again', async () => {
    const ready = vi.fn();
    window.__TALLYHOUR_BOOT__ = { ready };
    const bridge = coreStarting(refusal('SQLITE_CANTOPEN', 'unable to open database file'), refusal('SQLITE_CANTOPEN', 'still failing'), started);
    mount(<Startup />);
    const card = await waitFor(() => byTestId('startup-error'));
    expect(card.querySelector('h1')!.textContent).toBe('Local data could not be loaded');
    expect(card.textContent).toContain('Try again or start in limited localStorage mode. Existing data will not be deleted.');
    expect(need('startup-message').textContent).toBe('unable to open database file');
    await waitFor(() => ready.mock.calls.length > 0, 8_000);

    await click(need('startup-retry'));
    await waitFor(() => need('startup-message').textContent === 'still failing');
    await click(need('startup-limited'));
    await waitFor(() => byTestId('projects-panel'));
    expect(bridge.calls('storage.initialise')).toEqual([{ limited: false }, { limited: false }, { limited: true }]);
  }, 15_000);

  it('shows the corrupt-data card; nothing is discarded without the confirmation', async () => {
    const bridge = coreStarting(corrupt, started);
    bridge.handlers['storage.discardCorrupt'] = () => null;
    mount(<Startup />);
    const card = await waitFor(() => byTestId('startup-corrupt'));
    expect(card.querySelector('h1')!.textContent).toBe('Stored data is damaged');
    expect(need('startup-message').textContent).toBe(corrupt.message);

    await click(need('startup-discard'));
    expect(document.getElementById('confirm-title')!.textContent).toBe('Discard damaged data?');
    expect(document.getElementById('confirm-message')!.textContent).toBe(
      'The damaged data is set aside in the browser under its own key, and the app starts without data.',
    );
    await answerConfirm(false);
    expect(bridge.calls('storage.discardCorrupt')).toEqual([]);
    expect(byTestId('startup-corrupt')).not.toBeNull();

    await click(need('startup-discard'));
    await answerConfirm(true);
    await waitFor(() => byTestId('projects-panel'));
    expect(bridge.calls('storage.discardCorrupt')).toEqual([{ rawSaved: false }]);
    expect(bridge.calls('storage.initialise')).toHaveLength(2);
  });

  it('keeps the data when it cannot be set aside, until the raw data was downloaded', async () => {
    const bridge = coreStarting(corrupt, started);
    bridge.handlers['storage.discardCorrupt'] = ({ rawSaved }) => {
      if (!rawSaved) throw refusal('corrupt-not-set-aside', 'The data could not be set aside: full');
      return null;
    };
    const clicked: { name: string; href: string }[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push({ name: this.download, href: this.href });
    });
    mount(<Startup />);
    await waitFor(() => byTestId('startup-corrupt'));

    await click(need('startup-discard'));
    await answerConfirm(true);
    expect(need('startup-discard-problem').textContent).toBe(
      'The data could not be set aside (storage full). Download the raw data first, then discarding is possible.',
    );
    expect(bridge.calls('storage.initialise')).toHaveLength(1);

    await click(need('startup-download'));
    expect(clicked).toHaveLength(1);
    expect(clicked[0]!.name).toBe('tallyhour-raw-tallyhour-v1-2026-01-05.json');
    expect(rawDownloaded.value).toBe(true);

    await click(need('startup-discard'));
    await answerConfirm(true);
    await waitFor(() => byTestId('projects-panel'));
    expect(bridge.calls('storage.discardCorrupt')).toEqual([{ rawSaved: false }, { rawSaved: true }]);
  });
});
