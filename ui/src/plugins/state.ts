import { signal } from '@preact/signals';
import type { PluginContributions, PluginPanelRequest } from '../bridge/bridge';

/** The plugin panel the main view shows, with the parameters it was opened with; null for none. */
export const activePluginPanel = signal<PluginPanelRequest | null>(null);

export function openPluginPanel(key: string, params: Record<string, unknown> = {}): void {
  activePluginPanel.value = { key, params };
}

/** What the plugins contribute now, as the main view last asked; null before its first answer. */
export const pluginContributions = signal<PluginContributions | null>(null);
