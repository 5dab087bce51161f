import { useEffect, useRef } from 'preact/hooks';
import { invoke, on, type PluginContributions } from '../bridge/bridge';
import type { CommandName } from '../bridge/generated';
import { refusalMessage } from '../services/guard';
import { openCalendar, settingsOpen, settingsSection } from '../services/app-state';
import { showNotice } from '../services/notices';
import { PluginPanelDialog } from './PluginPanelDialog';
import { activePluginPanel, endCompose, leftCompose, openPluginPanel, openRequestedPanel } from './state';

/**
 * Opens the panels, settings and calendar weeks plugins ask for, shows their notices, and closes a
 * panel whose plugin went away.
 */
export function PluginPanelHost({ contributions }: { contributions: PluginContributions }) {
  useEffect(() => {
    const offPanel = on('pluginPanel', openRequestedPanel);
    const offCompose = on('composeEnded', (ended) => endCompose(ended.providerKey, ended.returnParams));
    // Answered once the page has drawn: the frame after the next one has begun.
    const offFlush = on('flushUi', ({ id }) =>
      requestAnimationFrame(() => requestAnimationFrame(() => void invoke('core.pluginUiFlushed', { id }))),
    );
    const offNotice = on('pluginNotice', (notice) => {
      const action = notice.options?.action;
      showNotice(
        notice.kind,
        notice.message,
        action && {
          label: action.label,
          run: () =>
            void invoke(action.command as CommandName, (action.args ?? {}) as never).catch((reason: unknown) =>
              showNotice('error', refusalMessage(reason)),
            ),
        },
      );
    });
    // A section the dialog does not know opens at the plugin list.
    const offSettings = on('openSettings', (request) => {
      settingsSection.value = request.section;
      settingsOpen.value = true;
    });
    const offCalendar = on('showEntriesInCalendar', (request) => openCalendar(request.entryIds));
    return () => {
      offPanel();
      offCompose();
      offFlush();
      offNotice();
      offSettings();
      offCalendar();
    };
  }, []);

  const request = activePluginPanel.value;
  // Leaving the compose panel ends its compose as not sent.
  useEffect(() => {
    const composeId = leftCompose(request);
    if (composeId !== null) void invoke('core.abandonCompose', { composeId });
  }, [request]);
  const pluginId = request ? request.key.slice(0, request.key.lastIndexOf(':')) : null;
  const pluginShown = pluginId !== null && contributions.panels.some((panel) => panel.pluginId === pluginId);
  // A plugin just switched on may not be among the contributions yet: its panel waits for them.
  // Switching a plugin off closes its open panel.
  const shownBefore = useRef(false);
  useEffect(() => {
    if (pluginShown) shownBefore.current = true;
    else if (request && shownBefore.current) {
      shownBefore.current = false;
      activePluginPanel.value = null;
    }
  }, [request, pluginShown]);

  if (!request || !pluginShown) return null;
  return (
    <PluginPanelDialog
      request={request}
      panels={contributions.panels}
      plugins={contributions.plugins}
      onNavigate={(key) => openPluginPanel(key)}
      onClose={() => (activePluginPanel.value = null)}
    />
  );
}
