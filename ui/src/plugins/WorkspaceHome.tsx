import { useState } from 'preact/hooks';
import type { PluginHeaderWidget, PluginWorkspaceHome } from '../bridge/bridge';
import { PanelBoundary } from './PluginPanelDialog';
import { PluginHeaderWidgets } from './PluginHeaderWidgets';
import { pluginView } from './registry';

/** Whether the UI has the home's view; without it the main view stays as it is. */
export function hasWorkspaceHomeView(home: PluginWorkspaceHome | null | undefined): home is PluginWorkspaceHome {
  return !!home && !!pluginView('workspaceHome', home.view);
}

/** A plugin's home in place of the projects, timer and evaluation, its panel-edge widgets above it, centred. */
export function WorkspaceHome({ home, widgets }: { home: PluginWorkspaceHome; widgets: PluginHeaderWidget[] }) {
  const [attempt, setAttempt] = useState(0);
  const View = pluginView('workspaceHome', home.view)!;
  return (
    <main class="workspace-home" data-testid="workspace-home">
      <div class="workspace-home-header">
        <PluginHeaderWidgets widgets={widgets} placement="panel-edge" />
      </div>
      <PanelBoundary key={`${home.pluginId}-${attempt}`} onRetry={() => setAttempt(attempt + 1)}>
        <View home={home} />
      </PanelBoundary>
    </main>
  );
}
