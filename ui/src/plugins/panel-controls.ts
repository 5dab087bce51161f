import { useEffect, useRef } from 'preact/hooks';

/** What an open panel may tell its dialog. */
export interface PanelHooks {
  /** Asked before the panel closes; false keeps it open (for example after the user kept a draft). */
  canClose?: () => boolean | Promise<boolean>;
  /**
   * The parameters the panel reopens with when the user comes back from a help topic; null when it
   * has nothing to keep (it then reopens as it was opened, after its close check).
   */
  reopenParams?: () => Record<string, unknown> | null;
}

/** Handed to a panel by its dialog: the panel registers its hooks, null removes them. */
export interface PanelControls {
  register(hooks: PanelHooks | null): void;
}

/**
 * Registers the panel's hooks for as long as it is shown; the latest functions given are the ones
 * asked, so they may read the panel's current state.
 */
export function usePanelHooks(controls: PanelControls | undefined, hooks: PanelHooks): void {
  const latest = useRef(hooks);
  latest.current = hooks;
  useEffect(() => {
    if (!controls) return;
    controls.register({
      canClose: () => latest.current.canClose?.() ?? true,
      reopenParams: () => latest.current.reopenParams?.() ?? null,
    });
    return () => controls.register(null);
  }, [controls]);
}
