import { describe, expect, it, vi } from 'vitest';
import { App } from '../src/main-view/App';
import { resetReadiness } from '../src/services/readiness';
import { byTestId, mount, waitFor } from './helpers';
import { installRecordedCore } from './recorded-core';

describe('main view', () => {
  it('signals readiness once, to the boot page and to the shell, after the first draw', async () => {
    resetReadiness();
    const ready = vi.fn();
    window.__TALLYHOUR_BOOT__ = { ready };
    const bridge = installRecordedCore('empty');
    mount(<App />);
    await waitFor(() => bridge.calls('app.ready').length === 1, 5_000);
    expect(ready).toHaveBeenCalledOnce();
    expect(byTestId('projects-panel')).not.toBeNull();
    await bridge.emit('changed', { revision: 9, keys: ['projects'] });
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(bridge.calls('app.ready')).toHaveLength(1);
    expect(bridge.calls('query.mainView').length).toBeGreaterThan(1);
    delete window.__TALLYHOUR_BOOT__;
  });

  it.each([
    { flags: { persistFailed: true, storageDegraded: false }, shown: ['banner-persist-failed'] },
    { flags: { persistFailed: false, storageDegraded: true }, shown: ['banner-storage-degraded'] },
    { flags: { persistFailed: true, storageDegraded: true }, shown: ['banner-persist-failed', 'banner-storage-degraded'] },
    { flags: { persistFailed: false, storageDegraded: false }, shown: [] },
  ])('shows the banners for $flags', async ({ flags, shown }) => {
    const bridge = installRecordedCore('empty');
    mount(<App />);
    await waitFor(() => byTestId('projects-panel'));
    await bridge.emit('flags', flags);
    const banners = ['banner-persist-failed', 'banner-storage-degraded'].filter((id) => byTestId(id));
    expect(banners).toEqual(shown);
  });
});
