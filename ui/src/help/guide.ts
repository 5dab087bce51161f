import { signal } from '@preact/signals';
import type { PluginPanelRequest } from '../bridge/bridge';

/** The help topic on screen, and the plugin panel to reopen when the user is done with it. */
export const openGuideTopic = signal<{ topicId: string; returnTo: PluginPanelRequest | null } | null>(null);

export function showGuideTopic(topicId: string, returnTo: PluginPanelRequest | null = null): void {
  openGuideTopic.value = { topicId, returnTo };
}
