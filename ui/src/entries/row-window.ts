import { useLayoutEffect, useState } from 'preact/hooks';

/**
 * The rows of a long list worth asking the core for: those in the scrolled view and a screenful on
 * either side, in whole steps so that scrolling within a step asks nothing new. Rows have one fixed
 * height, so the list's full height and any row's place follow from the count alone.
 */
export const WINDOW_STEP = 25;

export interface RowWindow {
  offset: number;
  limit: number;
}

export function rowWindow(scrollTop: number, viewHeight: number, rowHeight: number): RowWindow {
  const first = Math.floor(Math.max(0, scrollTop) / rowHeight);
  const visible = Math.max(1, Math.ceil(viewHeight / rowHeight));
  const offset = Math.max(0, Math.floor((first - visible) / WINDOW_STEP) * WINDOW_STEP);
  const end = Math.ceil((first + 2 * visible) / WINDOW_STEP) * WINDOW_STEP;
  return { offset, limit: Math.max(WINDOW_STEP, end - offset) };
}

/** The empty space above and below the rows on hand that stands for the rows not loaded. */
export function spacers(offset: number, shown: number, total: number, rowHeight: number): { above: number; below: number } {
  return { above: offset * rowHeight, below: Math.max(0, total - offset - shown) * rowHeight };
}

/**
 * The window of a list that scrolls with the page or any box around it, followed on every scroll
 * and resize. `rowHeight` is the distance from one row's top to the next one's.
 */
export function usePageWindow(list: HTMLElement | null, rowHeight: number): RowWindow {
  const [range, setRange] = useState<RowWindow>(() => rowWindow(0, 800, rowHeight));
  useLayoutEffect(() => {
    if (!list) return;
    const follow = () => {
      const next = rowWindow(-list.getBoundingClientRect().top, window.innerHeight, rowHeight);
      setRange((current) => (current.offset === next.offset && current.limit === next.limit ? current : next));
    };
    follow();
    window.addEventListener('scroll', follow, { capture: true, passive: true });
    window.addEventListener('resize', follow);
    return () => {
      window.removeEventListener('scroll', follow, { capture: true });
      window.removeEventListener('resize', follow);
    };
  }, [list, rowHeight]);
  return range;
}
