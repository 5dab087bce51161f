import { invoke } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { t } from '../i18n/i18n';
import { guard } from '../services/guard';
import { idleNudge } from './watchers';

/** Asks what to do with a timer that kept running while the user was away. */
export function IdleBanner() {
  const nudge = idleNudge.value;
  if (!nudge) return null;
  const settle = async (action: () => Promise<unknown>, success?: string) => {
    const result = await guard(action, success ? { success } : {});
    if (result.ok) idleNudge.value = null;
  };
  return (
    <div class="banner banner-info idle-banner" role="alert" data-testid="idle-banner">
      <Icon name="coffee" weight="fill" />
      <span data-testid="idle-message">{nudge.message}</span>
      <div class="banner-actions">
        <button type="button" class="button" data-testid="idle-keep" onClick={() => settle(() => invoke('idle.keepRunning'))}>
          {t('idle.keepRunning')}
        </button>
        <button
          type="button"
          class="button"
          data-testid="idle-stop"
          onClick={() => settle(() => invoke('idle.stopNow'), 'timer.stopped')}
        >
          {t('idle.stopNow')}
        </button>
        <button
          type="button"
          class="button button-primary"
          data-testid="idle-subtract"
          onClick={() => settle(() => invoke('idle.subtractBreak'), 'timer.stopped')}
        >
          {t('idle.subtractBreak')}
        </button>
      </div>
    </div>
  );
}
