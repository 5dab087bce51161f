import { Icon } from '../components/Icon';
import { openPluginPanel, pluginContributions } from './state';

interface Props {
  kind: 'entryPanelActions' | 'calendarDayActions';
  /** What the panels opened from here are told (the selected project, the day). */
  params: Record<string, unknown>;
}

/** The plugins' buttons beside the entry panel or on a calendar day; each opens its plugin's panel. */
export function PluginPanelActions({ kind, params }: Props) {
  const actions = pluginContributions.value?.[kind] ?? [];
  if (actions.length === 0) return null;
  return (
    <div class="plugin-panel-actions">
      {actions.map((action) => (
        <button
          key={action.key}
          type="button"
          class="button button-ghost"
          onClick={() => openPluginPanel(`${action.pluginId}:${action.panelId}`, params)}
          data-testid={`plugin-panel-action-${action.key}`}
        >
          <Icon name={action.icon} />
          <span>{action.label}</span>
        </button>
      ))}
    </div>
  );
}
