import { Component, type ComponentChildren } from 'preact';
import { useMemo, useRef, useState } from 'preact/hooks';
import type { PluginPanel, PluginPanelRequest, PluginSummary } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { Modal } from '../components/Modal';
import { showGuideTopic } from '../help/guide';
import { helpEntries } from '../help/live-help';
import { t } from '../i18n/i18n';
import type { PanelControls, PanelHooks } from './panel-controls';
import { pluginView } from './registry';

/** Catches a plugin view that fails while it is drawn, so the rest of the app goes on. */
export class PanelBoundary extends Component<{ children: ComponentChildren; onRetry: () => void }, { failed: boolean }> {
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

/** Asks the panel's close check; a check that fails lets the panel go rather than trap the user. */
async function mayLeave(hooks: PanelHooks | null): Promise<boolean> {
  try {
    return (await hooks?.canClose?.()) ?? true;
  } catch {
    return true;
  }
}

/**
 * A plugin's panels: its name, a navigation list when it has several, and the active panel. The
 * panel's close check is asked before it closes or gives way to another panel; a help topic opened
 * from here reopens the panel afterwards with the parameters it gives.
 */
export function PluginPanelDialog({ request, panels, plugins, onNavigate, onClose }: Props) {
  const [attempt, setAttempt] = useState(0);
  const hooks = useRef<PanelHooks | null>(null);
  const controls = useMemo<PanelControls>(() => ({ register: (given) => (hooks.current = given) }), []);
  const leaving = useRef(false);
  // One question at a time: a second Escape while the check asks does not ask again.
  const leave = async (then: () => void) => {
    if (leaving.current) return;
    leaving.current = true;
    try {
      if (await mayLeave(hooks.current)) then();
    } finally {
      leaving.current = false;
    }
  };
  const pluginId = request.key.slice(0, request.key.lastIndexOf(':'));
  const plugin = plugins.find((candidate) => candidate.id === pluginId);
  const own = panels.filter((panel) => panel.pluginId === pluginId);
  const panel = own.find((candidate) => candidate.key === request.key);
  const navigation = own.filter((candidate) => !candidate.navHidden);
  const View = panel ? pluginView('panel', panel.view) : undefined;
  // Help is offered where the topic is known to the live help.
  const topic = panel?.guideTopicId;
  const topicId = typeof topic === 'string' && helpEntries.value.has(topic) ? topic : null;
  const close = () => void leave(onClose);
  const openHelp = (helpId: string) => {
    // A panel whose parameters fail is treated as one that keeps nothing.
    let params: Record<string, unknown> | null = null;
    try {
      params = hooks.current?.reopenParams?.() ?? null;
    } catch {
      params = null;
    }
    const goToHelp = (reopenWith: Record<string, unknown>) => {
      onClose();
      showGuideTopic(helpId, { key: request.key, params: reopenWith });
    };
    // A panel that keeps nothing for its return may still hold something it asks about.
    if (params) goToHelp(params);
    else void leave(() => goToHelp(request.params));
  };

  return (
    <Modal labelledBy="plugin-panel-title" onEscape={close} class={`plugin-panel-dialog${panel?.wide ? ' wide' : ''}`} testId="plugin-panel-dialog">
      <header class="dialog-head">
        <h2 id="plugin-panel-title">
          {panel && <Icon name={panel.icon} weight="bold" />} {plugin?.name ?? pluginId}
          {plugin && plugin.stability !== 'stable' && <span class="badge badge-warn">{t(`plugins.stability.${plugin.stability}`)}</span>}
        </h2>
        <div class="dialog-head-actions">
          {topicId && (
            <button type="button" class="icon-button" aria-label={t('plugins.panel.help')} title={t('plugins.panel.help')} onClick={() => openHelp(topicId)} data-testid="plugin-panel-help">
              <Icon name="question" weight="bold" />
            </button>
          )}
          <button type="button" class="icon-button" aria-label={t('plugins.panel.close')} onClick={close} data-testid="plugin-panel-close">
            <Icon name="x" weight="bold" />
          </button>
        </div>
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
                    onClick={() => candidate.key !== request.key && void leave(() => onNavigate(candidate.key))}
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
              {View ? <View panel={panel} params={request.params} controls={controls} /> : null}
            </PanelBoundary>
          )}
        </section>
      </div>
    </Modal>
  );
}
