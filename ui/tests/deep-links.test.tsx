import { describe, expect, it } from 'vitest';
import type { PluginLink } from '../src/bridge/bridge';
import { captureLinkFragment, handleLink, takeCapturedLink } from '../src/plugins/deep-links';
import { activePluginPanel } from '../src/plugins/state';
import { openDialog } from '../src/services/confirm';
import { currentNotice } from '../src/services/notices';
import { flush, installBridge, waitFor } from './helpers';

// The core's answer for a link key `sync-now` of a plugin `tallyhour.sample`, on or off.
function link(enabled: boolean | null): PluginLink {
  return {
    key: 'sync-now',
    value: 'abc',
    handler: enabled === null ? null : { pluginId: 'tallyhour.sample', panelId: 'main', name: 'Sample', enabled },
  };
}

describe('deep links', () => {
  it('are taken out of the address before the app starts and handed out once', () => {
    history.replaceState(null, '', '/index.html#sync-now=abc');
    captureLinkFragment();
    expect(window.location.hash).toBe('');
    expect(takeCapturedLink()).toBe('#sync-now=abc');
    expect(takeCapturedLink()).toBeNull();
  });

  it('open the panel of an enabled plugin with the link as parameter', async () => {
    activePluginPanel.value = null;
    installBridge({ 'query.pluginLink': () => link(true) });
    await handleLink('#sync-now=abc');
    expect(activePluginPanel.value).toEqual({ key: 'tallyhour.sample:main', params: { link: 'abc' } });
  });

  it('that no plugin declares are refused', async () => {
    activePluginPanel.value = null;
    installBridge({ 'query.pluginLink': () => link(null) });
    await handleLink('#sync-now=abc');
    expect(currentNotice.value?.message).toBe('This link does not belong to any feature of this app.');
    expect(activePluginPanel.value).toBeNull();
  });

  it.each([
    { answer: 'confirm' as const, switched: 1, opened: true },
    { answer: null, switched: 0, opened: false },
  ])('offer to turn an off plugin on first (answer $answer)', async ({ answer, switched, opened }) => {
    activePluginPanel.value = null;
    const bridge = installBridge({ 'query.pluginLink': () => link(false), 'core.switchPlugin': () => 'Plugin enabled.' });
    const handled = handleLink('#sync-now=abc');
    const dialog = await waitFor(() => openDialog.value);
    expect(dialog.options.title).toBe('Turn on Sample?');
    expect(dialog.options.message).toBe('The link belongs to the plugin “Sample”. It is turned off. Turn it on and open the link?');
    expect(dialog.options.confirmLabel).toBe('Turn on and open');
    dialog.answer(answer);
    await handled;
    await flush();
    expect(bridge.calls('core.switchPlugin')).toHaveLength(switched);
    expect(activePluginPanel.value !== null).toBe(opened);
  });
});
