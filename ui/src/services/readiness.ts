import { invoke } from '../bridge/bridge';

interface BootHandle {
  ready?: () => void;
}

declare global {
  interface Window {
    __TALLYHOUR_BOOT__?: BootHandle;
  }
}

export const FONT_WAIT_MS = 1_500;
export const READY_LIMIT_MS = 4_000;

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function frames(count: number): Promise<void> {
  return new Promise((resolve) => {
    const next = (left: number) => (left === 0 ? resolve() : requestAnimationFrame(() => next(left - 1)));
    next(count);
  });
}

let signalled: Promise<void> | null = null;

/**
 * Tells the boot page and the shell that the first screen is drawn. Waiting for the fonts and three
 * frames keeps the fade-in from showing fallback glyphs; the cap keeps a stuck font from holding the
 * splash forever. Runs once however often it is called.
 */
export function signalReady(): Promise<void> {
  signalled ??= (async () => {
    const fonts = document.fonts ? Promise.race([document.fonts.ready.then(() => undefined), delay(FONT_WAIT_MS)]) : Promise.resolve();
    await Promise.race([fonts.then(() => frames(3)), delay(READY_LIMIT_MS)]);
    window.__TALLYHOUR_BOOT__?.ready?.();
    // Start-up timing only; a failure here must not disturb the user.
    await invoke('app.ready').catch(() => undefined);
  })();
  return signalled;
}

/** For tests only. */
export function resetReadiness(): void {
  signalled = null;
}
