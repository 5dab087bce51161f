import { Component, type ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import type { PluginPanel, PluginPanelRequest, PluginSummary } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { Modal } from '../components/Modal';
import { t } from '../i18n/i18n';
import { pluginView } from './registry';

/** Catches a panel that fails while it is drawn, so the rest of the app goes on. */
class PanelBoundary extends Component<{ children: ComponentChildren; onRetry: () => void }, { failed: boolean }> {
  override state = { failed: false };
  override componentDidCatch() {
    this.setState({ failed: true });
  }
  render() {
    if (!this.state.failed && this.props.children) return this.props.children;
    return (
      <div class="plugin-failure card" role="alert" data-testid="plugin-panel-failure">
        <h3>{t('plugins.panel.failedTitle')}</h3>
        <p>{t('plugins.panel.failedBody')}</p>
        <button
          type="button"
          class="button"
          onClick={() => {
            this.setState({ failed: false });
            this.props.onRetry();
          }}
        >
          <Icon name="arrow-clockwise" />
          <span>{t('plugins.panel.retry')}</span>
        </button>
      </div>
    );
  }
}

interface Props {
  request: PluginPanelRequest;
  panels: PluginPanel[];
  plugins: PluginSummary[];
  onNavigate: (key: string) => void;
  onClose: () => void;
}

/** A plugin's panels: its name, a navigation list when it has several, and the active panel. */
export function PluginPanelDialog({ request, panels, plugins, onNavigate, onClose }: Props) {
  const [attempt, setAttempt] = useState(0);
  const pluginId = request.key.slice(0, request.key.lastIndexOf(':'));
  const plugin = plugins.find((candidate) => candidate.id === pluginId);
  const own = panels.filter((panel) => panel.pluginId === pluginId);
  const panel = own.find((candidate) => candidate.key === request.key);
  const navigation = own.filter((candidate) => !candidate.navHidden);
  const View = panel ? pluginView('panel', panel.view) : undefined;

  return (
    <Modal labelledBy="plugin-panel-title" onEscape={onClose} class={`plugin-panel-dialog${panel?.wide ? ' wide' : ''}`} testId="plugin-panel-dialog">
      <header class="dialog-head">
        <h2 id="plugin-panel-title">
          {panel && <Icon name={panel.icon} weight="bold" />} {plugin?.name ?? pluginId}
          {plugin && plugin.stability !== 'stable' && <span class="badge badge-warn">{t(`plugins.stability.${plugin.stability}`)}</span>}
        </h2>
        <button type="button" class="icon-button" aria-label={t('plugins.panel.close')} onClick={onClose} data-testid="plugin-panel-close">
          <Icon name="x" weight="bold" />
        </button>
      </header>
      <div class="plugin-panel-body">
        {navigation.length > 1 && (
          <nav class="settings-nav" aria-label={t('plugins.panel.navigation')}>
            <ul class="nav-list">
              {navigation.map((candidate) => (
                <li key={candidate.key}>
                  <button
                    type="button"
                    class={`nav-item${candidate.key === request.key ? ' active' : ''}`}
                    aria-current={candidate.key === request.key ? 'page' : undefined}
                    onClick={() => onNavigate(candidate.key)}
                  >
                    <Icon name={candidate.icon} />
                    <span>{candidate.title}</span>
                  </button>
                </li>
              ))}
            </ul>
          </nav>
        )}
        <section class="plugin-panel" aria-labelledby="plugin-panel-title">
          {!panel ? (
            <p class="hint" data-testid="plugin-panel-none">
              {t('plugins.panel.none')}
            </p>
          ) : (
            <PanelBoundary key={`${panel.key}-${attempt}`} onRetry={() => setAttempt(attempt + 1)}>
              {View ? <View panel={panel} params={request.params} /> : null}
            </PanelBoundary>
          )}
        </section>
      </div>
    </Modal>
  );
}
