import { useEffect, useMemo, useState } from 'preact/hooks';

export const TICK_MS = 250;

/**
 * The running time of a timer started at `startedAt` (null: none runs), counted on from the core's
 * `now` with the page's own clock, so the display moves every 250 ms without asking the core; the
 * offset keeps it on the core's time (which tests may set).
 */
export function useRunningTime(now: number | null, startedAt: number | null): number | null {
  // Taken when the answer arrives: the core's clock minus the page's.
  const offset = useMemo(() => (now === null ? 0 : now - Date.now()), [now]);
  const [, setTick] = useState(0);
  const running = now !== null && startedAt !== null;
  useEffect(() => {
    if (!running) return;
    const interval = setInterval(() => setTick((tick) => tick + 1), TICK_MS);
    return () => clearInterval(interval);
  }, [running]);
  if (!running) return null;
  return Date.now() + offset - startedAt;
}
