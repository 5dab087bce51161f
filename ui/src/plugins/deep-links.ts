import { invoke } from '../bridge/bridge';
import { t } from '../i18n/i18n';
import { confirm } from '../services/confirm';
import { guard } from '../services/guard';
import { notify } from '../services/notices';
import { openPluginPanel } from './state';

let captured: string | null = null;

/**
 * Takes a link ("#key=value") out of the address before anything else sees it; it waits until the
 * main view asks for it once onboarding is done. Which fragments are links the core decides.
 */
export function captureLinkFragment(): void {
  const fragment = window.location.hash;
  if (!fragment.includes('=')) return;
  captured = fragment;
  history.replaceState(null, '', window.location.pathname + window.location.search);
}

/** The link captured at start, once; null when there was none. */
export function takeCapturedLink(): string | null {
  const fragment = captured;
  captured = null;
  return fragment;
}

/**
 * Opens the plugin panel a link leads to, offering to turn its plugin on first. A link no plugin
 * declares is refused with a notice.
 */
export async function handleLink(fragment: string): Promise<void> {
  const answer = await guard(() => invoke('query.pluginLink', { fragment }));
  if (!answer.ok || !answer.value) return;
  const { handler, value } = answer.value;
  if (!handler) {
    notify.error(t('plugins.links.unknown'));
    return;
  }
  if (!handler.enabled) {
    const turnOn = await confirm({
      title: t('plugins.links.turnOnTitle', { name: handler.name }),
      message: t('plugins.links.turnOnMessage', { name: handler.name }),
      confirmLabel: t('plugins.links.turnOn'),
      cancelLabel: t('common.cancel'),
    });
    if (!turnOn) return;
    const switched = await guard(() => invoke('core.switchPlugin', { pluginId: handler.pluginId, enabled: true }));
    if (!switched.ok) return;
    notify.success(switched.value);
  }
  openPluginPanel(`${handler.pluginId}:${handler.panelId}`, { link: value });
}

/** Links that arrive in the address later, while the app runs; the returned function stops listening. */
export function listenForLinks(): () => void {
  const onHashChange = () => {
    captureLinkFragment();
    const fragment = takeCapturedLink();
    if (fragment) void handleLink(fragment);
  };
  window.addEventListener('hashchange', onHashChange);
  return () => window.removeEventListener('hashchange', onHashChange);
}
