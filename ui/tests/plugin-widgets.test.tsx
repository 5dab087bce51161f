import { useState } from 'preact/hooks';
import { afterEach, describe, expect, it } from 'vitest';
import type { AppSettings, PluginContributions, PluginHeaderWidget, PluginSummary } from '../src/bridge/bridge';
import { GuideDialog } from '../src/help/GuideDialog';
import { LiveHelpHints } from '../src/help/LiveHelpHints';
import { openGuideTopic } from '../src/help/guide';
import { setHelpEntries } from '../src/help/live-help';
import { App } from '../src/main-view/App';
import { Header } from '../src/main-view/Header';
import { usePanelHooks } from '../src/plugins/panel-controls';
import { PluginPanelHost } from '../src/plugins/PluginPanelHost';
import { activePluginPanel, openPluginPanel } from '../src/plugins/state';
import { registerPluginViews } from '../src/plugins/registry';
import type { PluginHeaderWidgetProps, PluginPanelProps } from '../src/plugins/views';
import { byTestId, click, flush, installBridge, key, mount, need, typeInto, waitFor } from './helpers';
import { installRecordedCore } from './recorded-core';
import { sampleContributions, samplePanel } from './sample-plugin';

// A small plugin `tallyhour.sample` of the tests: its views register the way a plugin's own do.
const SampleClock = ({ widget, openPanel }: PluginHeaderWidgetProps) => (
  <button type="button" data-testid={`widget-${widget.id}`} onClick={openPanel} disabled={!openPanel}>
    {widget.id}
  </button>
);
const SampleBroken = () => {
  throw new Error('cannot draw');
};

// A panel with a draft: it may not close while the draft is unsaved, and keeps the draft across help.
let allowClose: boolean | 'throws' = true;
let keepDraft = true;
const SampleDraft = ({ params, controls }: PluginPanelProps) => {
  const [draft, setDraft] = useState(String(params.draft ?? ''));
  usePanelHooks(controls, {
    canClose: () => {
      if (allowClose === 'throws') throw new Error('broken check');
      return allowClose;
    },
    reopenParams: () => (keepDraft ? { draft } : null),
  });
  return <input aria-label="Draft" data-testid="sample-draft" value={draft} onInput={(event) => setDraft(event.currentTarget.value)} />;
};

registerPluginViews({
  headerWidget: { SampleClock, SampleBroken },
  workspaceHome: { SampleHome: ({ home }) => <section data-testid="sample-home">{home.pluginId}</section> },
  panel: { SampleDraft },
});

function widget(id: string, changes: Partial<PluginHeaderWidget> = {}): PluginHeaderWidget {
  return { key: `tallyhour.sample:${id}`, pluginId: 'tallyhour.sample', id, view: 'SampleClock', panelId: null, placement: 'beside-logo', order: 100, ...changes };
}

const sample: PluginSummary = { id: 'tallyhour.sample', name: 'Sample', version: '1.0.0', stability: 'stable', enabled: true };

// Its panels hold a draft and explain themselves in one help topic.
const panel = (id: string) => samplePanel(id, { view: 'SampleDraft', guideTopicId: 'tallyhour.sample.drafts' });

function contributions(changes: Partial<PluginContributions> = {}): PluginContributions {
  return sampleContributions(sample, { panels: [panel('main'), panel('other')], ...changes });
}

afterEach(() => {
  activePluginPanel.value = null;
  openGuideTopic.value = null;
  setHelpEntries('plugins', []);
  allowClose = true;
  keepDraft = true;
});

describe('header widgets', () => {
  it('sit beside the logo, open their panel, and leave out what they cannot draw', async () => {
    const widgets = [
      widget('clock', { panelId: 'main' }),
      widget('broken', { view: 'SampleBroken' }),
      widget('unknown', { view: 'NoSuchWidget' }),
      widget('edge', { placement: 'panel-edge' }),
    ];
    const root = mount(<Header hasProjects invoicing={false} timeTracking={false} pluginActions={[]} pluginActionsCollapsed={false} pluginWidgets={widgets} />);
    const title = root.querySelector('.app-title')!;
    expect(Array.from(title.querySelectorAll('[data-testid^="widget-"]'), (element) => element.textContent)).toEqual(['clock']);
    expect(byTestId('widget-edge', root)).toBeNull();
    await click(need('widget-clock', root));
    expect(activePluginPanel.value).toEqual({ key: 'tallyhour.sample:main', params: {} });
  });
});

describe('workspace home', () => {
  async function showApp(changes: Partial<PluginContributions>) {
    const bridge = installRecordedCore('empty');
    const recorded = bridge.handlers['query.pluginContributions']!;
    bridge.handlers['query.pluginContributions'] = (args) => ({ ...(recorded(args) as PluginContributions), ...changes });
    mount(<App />);
    await waitFor(() => byTestId('sample-home') ?? byTestId('projects-panel'));
    await flush();
  }

  it('replaces the projects, timer and evaluation, with the panel-edge widgets centred above it', async () => {
    await showApp({
      workspaceHome: { pluginId: 'tallyhour.sample', view: 'SampleHome' },
      headerWidgets: [widget('logo'), widget('edge', { placement: 'panel-edge' })],
    });
    expect(need('sample-home').textContent).toBe('tallyhour.sample');
    expect(byTestId('projects-panel')).toBeNull();
    expect(byTestId('timer-panel')).toBeNull();
    expect(document.querySelector('.workspace-home-header [data-testid="widget-edge"]')).not.toBeNull();
    expect(document.querySelector('.app-title [data-testid="widget-logo"]')).not.toBeNull();
  });

  it('leaves the main view as it is without a home view, the panel-edge widgets at the panels', async () => {
    await showApp({
      workspaceHome: { pluginId: 'tallyhour.sample', view: 'NoSuchHome' },
      headerWidgets: [widget('edge', { placement: 'panel-edge' })],
    });
    expect(byTestId('sample-home')).toBeNull();
    expect(byTestId('projects-panel')).not.toBeNull();
    expect(document.querySelector('.main-layout > .plugin-header-widgets [data-testid="widget-edge"]')).not.toBeNull();
  });
});

describe('plugin panel close check and help', () => {
  function showPanel() {
    installBridge({});
    setHelpEntries('plugins', [{ id: 'tallyhour.sample.drafts', title: 'Drafts', body: 'A draft stays until you save it.', live: '1 draft open' }]);
    mount(
      <>
        <PluginPanelHost contributions={contributions()} />
        <GuideDialog />
      </>,
    );
  }

  it.each([
    { way: 'the close button', allow: false, closed: false },
    { way: 'the close button', allow: true, closed: true },
    { way: 'Escape', allow: false, closed: false },
    { way: 'Escape', allow: 'throws' as const, closed: true },
    { way: 'another panel', allow: false, closed: false },
  ])('asks the panel before leaving it by $way (check answers $allow)', async ({ way, allow, closed }) => {
    showPanel();
    openPluginPanel('tallyhour.sample:main');
    await flush();
    allowClose = allow;
    const dialog = need('plugin-panel-dialog');
    if (way === 'Escape') await key(dialog, 'Escape');
    else if (way === 'another panel') await click(dialog.querySelectorAll<HTMLElement>('.nav-item')[1]!);
    else await click(need('plugin-panel-close'));
    await flush();
    expect(activePluginPanel.value).toEqual(closed ? null : { key: 'tallyhour.sample:main', params: {} });
  });

  it('reopens the panel with the parameters it gave once the user is back from help', async () => {
    showPanel();
    openPluginPanel('tallyhour.sample:main', { draft: '' });
    await flush();
    await typeInto(need<HTMLInputElement>('sample-draft'), 'Half a sentence');
    // The draft goes along, so the close check is not asked.
    allowClose = false;
    await click(need('plugin-panel-help'));
    expect(byTestId('plugin-panel-dialog')).toBeNull();
    const guide = need('guide-dialog');
    expect(guide.querySelector('#guide-title')!.textContent).toContain('Drafts');
    expect(guide.textContent).toContain('A draft stays until you save it.');
    expect(guide.textContent).toContain('1 draft open');

    await click(need('guide-close'));
    expect(byTestId('guide-dialog')).toBeNull();
    expect(activePluginPanel.value).toEqual({ key: 'tallyhour.sample:main', params: { draft: 'Half a sentence' } });
    expect(need<HTMLInputElement>('sample-draft').value).toBe('Half a sentence');
  });

  it('offers help only for a topic the live help knows', async () => {
    showPanel();
    setHelpEntries('plugins', []);
    openPluginPanel('tallyhour.sample:main');
    await flush();
    expect(byTestId('plugin-panel-help')).toBeNull();
  });

  it('asks the close check before help when the panel keeps nothing for its return', async () => {
    showPanel();
    openPluginPanel('tallyhour.sample:main', { draft: 'as opened' });
    await flush();
    keepDraft = false;
    allowClose = false;
    await click(need('plugin-panel-help'));
    expect(byTestId('guide-dialog')).toBeNull();
    expect(byTestId('plugin-panel-dialog')).not.toBeNull();
    allowClose = true;
    await click(need('plugin-panel-help'));
    await click(need('guide-close'));
    expect(activePluginPanel.value).toEqual({ key: 'tallyhour.sample:main', params: { draft: 'as opened' } });
  });
});

describe('live help hints', () => {
  const settings = (changes: Partial<AppSettings['liveHelp']> = {}): AppSettings['liveHelp'] => ({
    enabled: true,
    mode: 'detailed',
    delayMs: 0,
    showDisabledHints: false,
    ...changes,
  });

  async function hover(settingsNow: AppSettings['liveHelp'], disabled = false) {
    setHelpEntries('plugins', [{ id: 'tallyhour.sample.count', title: 'Open drafts', body: 'Drafts not saved yet.', live: '2 open' }]);
    const root = mount(
      <>
        <button type="button" data-help-id="tallyhour.sample.count" data-testid="marked" disabled={disabled}>
          Drafts
        </button>
        <LiveHelpHints settings={settingsNow} />
      </>,
    );
    need('marked', root).dispatchEvent(new FocusEvent('focusin', { bubbles: true }));
    await flush();
    return root;
  }

  it.each([
    { name: 'detailed', settings: settings(), disabled: false, shown: 'Open drafts' + 'Drafts not saved yet.' + '2 open' },
    { name: 'compact', settings: settings({ mode: 'compact' }), disabled: false, shown: 'Open drafts' + '2 open' },
    { name: 'switched off', settings: settings({ enabled: false }), disabled: false, shown: null },
    { name: 'on a disabled element', settings: settings(), disabled: true, shown: null },
    { name: 'on a disabled element, wanted', settings: settings({ showDisabledHints: true }), disabled: true, shown: 'Open drafts' + 'Drafts not saved yet.' + '2 open' },
  ])('explain a marked element: $name', async ({ settings: given, disabled, shown }) => {
    const root = await hover(given, disabled);
    expect(byTestId('live-help-hint', root)?.textContent ?? null).toBe(shown);
    if (shown) expect(need('marked', root).getAttribute('aria-describedby')).toBe('live-help-hint');
  });

  it('go when the element loses the focus', async () => {
    const root = await hover(settings());
    expect(byTestId('live-help-hint', root)).not.toBeNull();
    need('marked', root).dispatchEvent(new FocusEvent('focusout', { bubbles: true }));
    await flush();
    expect(byTestId('live-help-hint', root)).toBeNull();
    expect(need('marked', root).hasAttribute('aria-describedby')).toBe(false);
  });

  it('go with Escape, which then reaches nothing else', async () => {
    const root = await hover(settings());
    let escapesBelow = 0;
    root.addEventListener('keydown', () => escapesBelow++);
    await key(need('marked', root), 'Escape');
    expect(byTestId('live-help-hint', root)).toBeNull();
    expect(escapesBelow).toBe(0);
    await key(need('marked', root), 'Escape');
    expect(escapesBelow).toBe(1);
  });
});
