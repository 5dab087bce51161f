import { signal } from '@preact/signals';
import type { PluginPanelRequest } from '../bridge/bridge';

/** The plugin panel the main view shows, with the parameters it was opened with; null for none. */
export const activePluginPanel = signal<PluginPanelRequest | null>(null);

export function openPluginPanel(key: string, params: Record<string, unknown> = {}): void {
  activePluginPanel.value = { key, params };
}
