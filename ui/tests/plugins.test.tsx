import { afterEach, describe, expect, it } from 'vitest';
import type { PluginHeaderAction, PluginSummary } from '../src/bridge/bridge';
import { PluginHeaderActions } from '../src/plugins/PluginHeaderActions';
import { PluginPanelDialog } from '../src/plugins/PluginPanelDialog';
import { PluginPanelHost } from '../src/plugins/PluginPanelHost';
import { NotesPanel } from '../src/plugins/notes/NotesPanel';
import { pluginView, registerPluginViews } from '../src/plugins/registry';
import type { PluginPanelProps } from '../src/plugins/views';
import { calendarOpen, settingsOpen, settingsSection } from '../src/services/app-state';
import { activePluginPanel } from '../src/plugins/state';
import { currentNotice } from '../src/services/notices';
import { click, flush, installBridge, mount, need, refusal } from './helpers';
import { sampleContributions, samplePanel } from './sample-plugin';

// The view models as the core gives them for the tests' plugin `tallyhour.sample`.
function action(id: string, changes: Partial<PluginHeaderAction> = {}): PluginHeaderAction {
  return {
    key: `tallyhour.sample:${id}`,
    pluginId: 'tallyhour.sample',
    id,
    label: `Action ${id}`,
    icon: 'note',
    panelId: null,
    helpId: `plugin.tallyhour.sample.${id}`,
    order: 100,
    active: false,
    disabled: false,
    disabledReason: '',
    badge: null,
    ...changes,
  };
}

const sample: PluginSummary = { id: 'tallyhour.sample', name: 'Sample', version: '1.0.0', stability: 'beta', enabled: true };

describe('plugin header actions', () => {
  it('open their panel or ask the core to run them, and show why they are disabled', async () => {
    const bridge = installBridge({ 'core.runPluginAction': () => { throw refusal('exception', 'Plugin action failed'); } });
    const actions = [
      action('open', { panelId: 'main', badge: 3 }),
      action('run'),
      action('locked', { disabled: true, disabledReason: 'Create a project first to use this section.' }),
    ];
    const root = mount(<PluginHeaderActions actions={actions} collapsed={false} />);
    await click(need('plugin-action-tallyhour.sample:open', root));
    expect(activePluginPanel.value).toEqual({ key: 'tallyhour.sample:main', params: {} });
    expect(need('plugin-action-tallyhour.sample:open', root).textContent).toContain('3');

    await click(need('plugin-action-tallyhour.sample:run', root));
    await flush();
    expect(bridge.calls('core.runPluginAction')).toEqual([{ pluginId: 'tallyhour.sample', actionId: 'run' }]);
    expect(currentNotice.value).toMatchObject({ kind: 'error', message: 'Plugin action failed' });

    const locked = need<HTMLButtonElement>('plugin-action-tallyhour.sample:locked', root);
    expect(locked.disabled).toBe(true);
    expect(locked.title).toBe('Create a project first to use this section.');
    activePluginPanel.value = null;
  });

  it('sit in one menu when the user collapsed them', () => {
    const root = mount(<PluginHeaderActions actions={[action('open', { panelId: 'main' })]} collapsed />);
    expect(need('plugin-actions-menu', root)).not.toBeNull();
    expect(root.querySelector('[data-testid="plugin-action-tallyhour.sample:open"]')).toBeNull();
  });
});

describe('plugin panel dialog', () => {
  const panels = [samplePanel('main'), samplePanel('history'), samplePanel('detail', { navHidden: true })];

  it('names the plugin, lists its panels and shows the failure card for a panel it cannot set up', async () => {
    const opened: string[] = [];
    const root = mount(
      <PluginPanelDialog
        request={{ key: 'tallyhour.sample:main', params: {} }}
        panels={panels}
        plugins={[sample]}
        onNavigate={(key) => opened.push(key)}
        onClose={() => undefined}
      />,
    );
    const dialog = need('plugin-panel-dialog', root.ownerDocument);
    expect(dialog.querySelector('#plugin-panel-title')!.textContent).toContain('Sample');
    expect(dialog.querySelector('#plugin-panel-title')!.textContent).toContain('Beta');
    const navigation = Array.from(dialog.querySelectorAll('.nav-item'), (item) => item.textContent);
    expect(navigation).toEqual(['Panel main', 'Panel history']);
    await click(dialog.querySelectorAll<HTMLElement>('.nav-item')[1]!);
    expect(opened).toEqual(['tallyhour.sample:history']);
    expect(need('plugin-panel-failure', dialog).textContent).toContain('This plugin panel could not be loaded.');
  });

  it('says so when the plugin has no such panel', () => {
    const root = mount(
      <PluginPanelDialog
        request={{ key: 'tallyhour.sample:gone', params: {} }}
        panels={panels}
        plugins={[sample]}
        onNavigate={() => undefined}
        onClose={() => undefined}
      />,
    );
    expect(need('plugin-panel-none', root.ownerDocument).textContent).toBe('No plugin panel available.');
  });
});

describe('plugin requests', () => {
  it('open the calendar on entries and the settings at a section', async () => {
    const bridge = installBridge({});
    mount(
      <PluginPanelHost
        contributions={sampleContributions(sample)}
      />,
    );
    await bridge.emit('showEntriesInCalendar', { entryIds: ['e1', 'e2'] });
    expect(calendarOpen.value).toEqual({ targets: ['e1', 'e2'] });
    await bridge.emit('openSettings', { section: 'plugins', focus: '' });
    expect(settingsSection.value).toBe('plugins');
    expect(settingsOpen.value).toBe(true);
    calendarOpen.value = null;
    settingsOpen.value = false;
  });
});

const First = ({ panel }: PluginPanelProps) => <p data-testid="first-view">{panel.title}</p>;
const Second = () => <p>second</p>;

describe('the plugin view registry', () => {
  let unregister = () => {};
  afterEach(() => unregister());

  it('finds a view by its kind and name, and takes it back out', () => {
    unregister = registerPluginViews({ panel: { SampleMain: First } });
    expect(pluginView('panel', 'SampleMain')).toBe(First);
    expect(pluginView('settingsSection', 'SampleMain')).toBeUndefined();
    expect(pluginView('panel', 'Other')).toBeUndefined();
    const main = samplePanel('main', { view: 'SampleMain', title: 'Main' });
    const root = mount(<PluginPanelDialog request={{ key: main.key, params: {} }} panels={[main]} plugins={[sample]} onNavigate={() => {}} onClose={() => {}} />);
    expect(need('first-view', root).textContent).toBe('Main');

    unregister();
    expect(pluginView('panel', 'SampleMain')).toBeUndefined();
  });

  it('refuses a name taken within a kind and then registers nothing of the call', () => {
    unregister = registerPluginViews({ panel: { SampleMain: First } });
    expect(() => registerPluginViews({ settingsSection: { SampleSettings: Second }, panel: { SampleMain: Second } })).toThrow(
      'The plugin view SampleMain (panel) is registered twice',
    );
    expect(pluginView('panel', 'SampleMain')).toBe(First);
    expect(pluginView('settingsSection', 'SampleSettings')).toBeUndefined();
    // The same name in another kind is another view.
    const again = registerPluginViews({ settingsSection: { SampleMain: Second } });
    expect(pluginView('settingsSection', 'SampleMain')).toBe(Second);
    again();
  });

  it("loads every plugin's entry module, which registers its views", async () => {
    expect(pluginView('panel', 'NotesPanel')).toBeUndefined();
    await import('../src/plugins/entries');
    expect(pluginView('panel', 'NotesPanel')).toBe(NotesPanel);
  });
});

describe('the compose hand-off', () => {
  const contributions = sampleContributions(sample, { panels: [samplePanel('main'), samplePanel('compose', { navHidden: true })] });
  const compose = (id: string) => ({ key: 'tallyhour.sample:compose', params: { compose: { id, to: ['a@example.test'] } } });

  it('returns to the panel it left, with the return parameters when given', async () => {
    const bridge = installBridge({});
    mount(<PluginPanelHost contributions={contributions} />);
    activePluginPanel.value = { key: 'tallyhour.sample:main', params: { tab: 'open' } };
    await bridge.emit('pluginPanel', compose('compose-1-1'));
    expect(activePluginPanel.value?.key).toBe('tallyhour.sample:compose');
    await bridge.emit('composeEnded', { providerKey: 'tallyhour.sample:compose', returnParams: null });
    expect(activePluginPanel.value).toEqual({ key: 'tallyhour.sample:main', params: { tab: 'open' } });
    await bridge.emit('pluginPanel', compose('compose-1-2'));
    await bridge.emit('composeEnded', { providerKey: 'tallyhour.sample:compose', returnParams: { tab: 'sent' } });
    expect(activePluginPanel.value).toEqual({ key: 'tallyhour.sample:main', params: { tab: 'sent' } });
    expect(bridge.calls('core.abandonCompose')).toEqual([]);
    activePluginPanel.value = null;
  });

  it('ends as not sent when the user leaves the compose panel', async () => {
    const bridge = installBridge({ 'core.abandonCompose': () => null });
    mount(<PluginPanelHost contributions={contributions} />);
    await bridge.emit('pluginPanel', compose('compose-1-3'));
    activePluginPanel.value = { key: 'tallyhour.sample:main', params: {} };
    await flush();
    expect(bridge.calls('core.abandonCompose')).toEqual([{ composeId: 'compose-1-3' }]);
    // Ended already: the core's answer changes nothing.
    await bridge.emit('composeEnded', { providerKey: 'tallyhour.sample:compose', returnParams: null });
    expect(activePluginPanel.value).toEqual({ key: 'tallyhour.sample:main', params: {} });
    activePluginPanel.value = null;
  });

  it('answers a wait for the page once it has drawn', async () => {
    const bridge = installBridge({ 'core.pluginUiFlushed': () => null });
    mount(<PluginPanelHost contributions={contributions} />);
    await bridge.emit('flushUi', { id: 7 });
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    await flush();
    expect(bridge.calls('core.pluginUiFlushed')).toEqual([{ id: 7 }]);
  });
});
