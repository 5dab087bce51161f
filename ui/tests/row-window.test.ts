import { describe, expect, it } from 'vitest';
import { WINDOW_STEP, rowWindow, spacers } from '../src/entries/row-window';

const ROW = 37;

describe('row window', () => {
  it('always holds the rows in view and a screenful either side, for any scroll position', () => {
    for (const viewHeight of [100, 740, 1400]) {
      const visible = Math.ceil(viewHeight / ROW);
      for (let scrollTop = 0; scrollTop < 200_000; scrollTop += 97) {
        const { offset, limit } = rowWindow(scrollTop, viewHeight, ROW);
        const first = Math.floor(scrollTop / ROW);
        expect(offset % WINDOW_STEP).toBe(0);
        expect(offset).toBeLessThanOrEqual(Math.max(0, first - visible));
        expect(offset + limit).toBeGreaterThanOrEqual(first + 2 * visible);
      }
    }
  });

  it('asks nothing new while scrolling within a step', () => {
    expect(rowWindow(1000 * ROW, 740, ROW)).toEqual({ offset: 975, limit: 75 });
    expect(rowWindow(1004 * ROW, 740, ROW)).toEqual({ offset: 975, limit: 75 });
    expect(rowWindow(0, 740, ROW)).toEqual({ offset: 0, limit: 50 });
  });

  it('stands in for the rows not loaded above and below', () => {
    expect(spacers(975, 75, 5000, ROW)).toEqual({ above: 975 * ROW, below: (5000 - 1050) * ROW });
    // The last page may hold fewer rows than asked for; nothing is left below it.
    expect(spacers(975, 20, 995, ROW)).toEqual({ above: 975 * ROW, below: 0 });
  });
});
