import { useEffect } from 'preact/hooks';
import { on, type PluginContributions } from '../bridge/bridge';
import { settingsOpen, settingsSection } from '../services/app-state';
import { showNotice } from '../services/notices';
import { PluginPanelDialog } from './PluginPanelDialog';
import { activePluginPanel, openPluginPanel } from './state';

/** Opens the panels plugins ask for, shows their notices, and closes a panel whose plugin went away. */
export function PluginPanelHost({ contributions }: { contributions: PluginContributions }) {
  useEffect(() => {
    const offPanel = on('pluginPanel', (request) => openPluginPanel(request.key, request.params));
    const offNotice = on('pluginNotice', (notice) => showNotice(notice.kind, notice.message));
    // The plugins' own settings sections are not drawn yet: theirs open at the plugin list.
    const offSettings = on('openSettings', () => {
      settingsSection.value = 'plugins';
      settingsOpen.value = true;
    });
    return () => {
      offPanel();
      offNotice();
      offSettings();
    };
  }, []);

  const request = activePluginPanel.value;
  const pluginId = request ? request.key.slice(0, request.key.lastIndexOf(':')) : null;
  const pluginShown = pluginId !== null && contributions.panels.some((panel) => panel.pluginId === pluginId);
  useEffect(() => {
    // Switching a plugin off closes its open panel.
    if (request && !pluginShown) activePluginPanel.value = null;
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
