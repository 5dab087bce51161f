import type { PluginHeaderAction } from '../bridge/bridge';
import { invoke } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { Menu, type MenuItem } from '../components/Menu';
import { t } from '../i18n/i18n';
import { guard } from '../services/guard';
import { openPluginPanel } from './state';

/** Opens the action's panel, or has the core run its code. */
export function runPluginAction(action: PluginHeaderAction): void {
  if (action.panelId) openPluginPanel(`${action.pluginId}:${action.panelId}`);
  // The core runs the action's code, records a failure and shows its notice.
  else void guard(() => invoke('core.runPluginAction', { pluginId: action.pluginId, actionId: action.id }));
}

/** The actions as the items of a menu (the collapsed header, the floating menu). */
export function pluginActionMenuItems(actions: PluginHeaderAction[]): MenuItem[] {
  return actions.map((action) => ({
    id: action.key,
    label: action.label,
    icon: action.icon,
    disabled: action.disabled,
    hint: action.disabledReason || undefined,
    onSelect: () => runPluginAction(action),
  }));
}

/** The plugins' header actions after the built-in ones; one menu when the user collapsed them. */
export function PluginHeaderActions({ actions, collapsed }: { actions: PluginHeaderAction[]; collapsed: boolean }) {
  if (actions.length === 0) return null;
  if (collapsed) {
    return (
      <Menu
        label={t('plugins.header.menu')}
        icon="puzzle-piece"
        testId="plugin-actions-menu"
        items={pluginActionMenuItems(actions)}
      />
    );
  }
  return (
    <>
      {actions.map((action) => (
        <button
          key={action.key}
          type="button"
          class={`button button-ghost${action.active ? ' active' : ''}`}
          aria-pressed={action.active ? true : undefined}
          disabled={action.disabled}
          title={action.disabledReason || undefined}
          data-help-id={action.helpId}
          data-testid={`plugin-action-${action.key}`}
          onClick={() => runPluginAction(action)}
        >
          <Icon name={action.icon} />
          <span>{action.label}</span>
          {action.badge !== null && <span class="badge">{String(action.badge)}</span>}
        </button>
      ))}
    </>
  );
}
