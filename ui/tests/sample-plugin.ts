import type { PluginContributions, PluginPanel, PluginSummary } from '../src/bridge/bridge';

/** A panel of the tests' plugin `tallyhour.sample` as the core describes it; `changes` alter it. */
export function samplePanel(id: string, changes: Partial<PluginPanel> = {}): PluginPanel {
  return {
    key: `tallyhour.sample:${id}`,
    pluginId: 'tallyhour.sample',
    id,
    title: `Panel ${id}`,
    view: 'NoSuchView',
    icon: 'note',
    navHidden: false,
    compact: false,
    wide: false,
    contentLayout: null,
    guideTopicId: null,
    ...changes,
  };
}

/** What the core contributes with `plugin` as the only plugin and nothing of it yet; `changes` add. */
export function sampleContributions(plugin: PluginSummary, changes: Partial<PluginContributions> = {}): PluginContributions {
  return {
    plugins: [plugin],
    headerActions: [],
    panels: [],
    settingsSections: [],
    entryPanelActions: [],
    calendarDayActions: [],
    headerWidgets: [],
    help: [],
    workspaceHome: null,
    headerActionsCollapsed: false,
    ...changes,
  };
}
