import type { PluginPanel } from '../src/bridge/bridge';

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
