import type { ComponentType } from 'preact';
import type {
  CalendarEditorProps,
  PluginHeaderWidgetProps,
  PluginPanelProps,
  PluginSettingsProps,
  WorkspaceHomeProps,
} from './views';

/**
 * The kinds of views plugins contribute, each with the props its host draws it with. The manifest
 * names a view (`view`, `editor`); the host looks it up here by kind and that name. A new kind is
 * one more line here and a host that asks for it.
 */
export interface PluginViewKinds {
  panel: PluginPanelProps;
  settingsSection: PluginSettingsProps;
  calendarEditor: CalendarEditorProps;
  headerWidget: PluginHeaderWidgetProps;
  workspaceHome: WorkspaceHomeProps;
}

export type PluginViewKind = keyof PluginViewKinds;
export type PluginView<K extends PluginViewKind> = ComponentType<PluginViewKinds[K]>;
/** What a plugin's entry module registers: per kind, its views by the name its manifest gives. */
export type PluginViews = { [K in PluginViewKind]?: Record<string, PluginView<K>> };

const registered: { [K in PluginViewKind]: Map<string, PluginView<K>> } = {
  panel: new Map(),
  settingsSection: new Map(),
  calendarEditor: new Map(),
  headerWidget: new Map(),
  workspaceHome: new Map(),
};

function tableOf<K extends PluginViewKind>(kind: K): Map<string, PluginView<K>> {
  return registered[kind] as Map<string, PluginView<K>>;
}

function entriesOf(views: PluginViews): Array<[PluginViewKind, string, PluginView<PluginViewKind>]> {
  return (Object.keys(views) as PluginViewKind[]).flatMap((kind) =>
    Object.entries(views[kind] ?? {}).map(([name, view]) => [kind, name, view as PluginView<PluginViewKind>] as [PluginViewKind, string, PluginView<PluginViewKind>]),
  );
}

/**
 * Registers a plugin's views; called once by its entry module, `ui/src/plugins/<id>/index.ts`. A
 * name already taken within a kind is refused and nothing of the call is registered. Gives the
 * function that takes them back out.
 */
export function registerPluginViews(views: PluginViews): () => void {
  const entries = entriesOf(views);
  for (const [kind, name] of entries) {
    if (tableOf(kind).has(name)) throw new Error(`The plugin view ${name} (${kind}) is registered twice`);
  }
  for (const [kind, name, view] of entries) tableOf(kind).set(name, view);
  return () => {
    for (const [kind, name, view] of entries) {
      if (tableOf(kind).get(name) === view) tableOf(kind).delete(name);
    }
  };
}

/** The view of `kind` a manifest names, or undefined when no plugin registered it. */
export function pluginView<K extends PluginViewKind>(kind: K, name: string): PluginView<K> | undefined {
  return tableOf(kind).get(name);
}
