import { signal } from '@preact/signals';
import type { PluginContributions, PluginPanelRequest } from '../bridge/bridge';

/** The plugin panel the main view shows, with the parameters it was opened with; null for none. */
export const activePluginPanel = signal<PluginPanelRequest | null>(null);

export function openPluginPanel(key: string, params: Record<string, unknown> = {}): void {
  activePluginPanel.value = { key, params };
}

/** The compose a plugin handed to another's panel: that panel, and the one it was opened from. */
let composing: { composeId: string; key: string; from: PluginPanelRequest | null } | null = null;

/** Opens a panel a plugin asked for; a compose remembers the panel it leaves. */
export function openRequestedPanel(request: PluginPanelRequest): void {
  const compose = request.params.compose as { id?: unknown } | undefined;
  if (compose && typeof compose.id === 'string') {
    composing = { composeId: compose.id, key: request.key, from: activePluginPanel.value };
  }
  openPluginPanel(request.key, request.params);
}

/**
 * The compose ended: back to the panel it was opened from (with `returnParams` when given) if the
 * compose panel, or none, is still open.
 */
export function endCompose(providerKey: string, returnParams: Record<string, unknown> | null): void {
  const from = composing?.from ?? null;
  composing = null;
  const active = activePluginPanel.value;
  if (active !== null && active.key !== providerKey) return;
  activePluginPanel.value = from ? { key: from.key, params: returnParams ?? from.params } : null;
}

/** The id of a compose whose panel is no longer the open one; it is forgotten. */
export function leftCompose(active: PluginPanelRequest | null): string | null {
  if (composing === null || active?.key === composing.key) return null;
  const { composeId } = composing;
  composing = null;
  return composeId;
}

/** What the plugins contribute now, as the main view last asked; null before its first answer. */
export const pluginContributions = signal<PluginContributions | null>(null);
