import { signal } from '@preact/signals';
import { invoke, type IdleNudge } from '../bridge/bridge';
import { refusalMessage } from '../services/guard';
import { notify } from '../services/notices';

/** The idle reminder's current nudge, as the core last reported it; null while none shows. */
export const idleNudge = signal<IdleNudge | null>(null);

/** How often the main view asks the core to cut a timer that ran into a blocked area. */
export const ENFORCE_MS = 15_000;
/**
 * Presses closer together than this are not reported again: the core keeps the last activity at most
 * once per 30 s anyway, so a report per second loses nothing and spares the bridge a call per key.
 */
export const ACTIVITY_REPORT_MS = 1_000;

function report(reply: Promise<IdleNudge | null>): void {
  reply.then(
    (nudge) => (idleNudge.value = nudge),
    (reason) => notify.error(refusalMessage(reason)),
  );
}

async function enforce(): Promise<void> {
  try {
    const stopped = await invoke('core.enforceBlockedAreas');
    if (stopped) notify.info(stopped.notice);
  } catch (reason) {
    notify.error(refusalMessage(reason));
  }
}

/**
 * What runs beside the main view for as long as it shows: blocked-area enforcement at start, every
 * 15 s and when the window shows again, and the idle reminder's inputs (presses and visibility).
 * Returns the function that stops it all.
 */
export function startMainViewWatchers(): () => void {
  void enforce();
  const interval = setInterval(() => void enforce(), ENFORCE_MS);
  let lastReport = -Infinity;
  const onPress = () => {
    const now = Date.now();
    if (now - lastReport < ACTIVITY_REPORT_MS) return;
    lastReport = now;
    report(invoke('idle.activity'));
  };
  const onVisibility = () => {
    const visible = document.visibilityState === 'visible';
    report(invoke('idle.visible', { visible }));
    if (visible) void enforce();
  };
  document.addEventListener('pointerdown', onPress, true);
  document.addEventListener('keydown', onPress, true);
  document.addEventListener('visibilitychange', onVisibility);
  return () => {
    clearInterval(interval);
    document.removeEventListener('pointerdown', onPress, true);
    document.removeEventListener('keydown', onPress, true);
    document.removeEventListener('visibilitychange', onVisibility);
  };
}
