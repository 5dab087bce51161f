import { describe, expect, it } from 'vitest';
import { bandBetween, toggled, touches, withRange } from '../src/entries/selection';

// Rows in display order: the live row on top, then entries; i is invoiced and cannot be selected.
const order = ['live', 'a', 'b', 'i', 'c', 'd'];
const selectable = (id: string) => id !== 'live' && id !== 'i';
const sorted = (set: Set<string>) => [...set].sort();

describe('entry selection', () => {
  it('toggles one row on and off', () => {
    expect(sorted(toggled(new Set(), 'a'))).toEqual(['a']);
    expect(sorted(toggled(new Set(['a', 'b']), 'a'))).toEqual(['b']);
  });

  it.each([
    { name: 'downwards, skipping what cannot be selected', anchor: 'a', to: 'c', before: [], after: ['a', 'b', 'c'] },
    { name: 'upwards, adding to the selection', anchor: 'd', to: 'b', before: ['a'], after: ['a', 'b', 'c', 'd'] },
    { name: 'from the top, never the live row', anchor: 'live', to: 'b', before: [], after: ['a', 'b'] },
    { name: 'without anchor: the row alone', anchor: null, to: 'c', before: [], after: ['c'] },
    { name: 'with an anchor that left the list: the row alone', anchor: 'gone', to: 'b', before: [], after: ['b'] },
  ])('selects a range $name', ({ anchor, to, before, after }) => {
    expect(sorted(withRange(new Set(before), order, selectable, anchor, to))).toEqual(after);
  });

  it('lets a band touch the rows it crosses, whichever way it was drawn', () => {
    const band = bandBetween({ x: 50, y: 40 }, { x: 10, y: 12 });
    expect(band).toEqual({ left: 10, top: 12, right: 50, bottom: 40 });
    expect(touches(band, { left: 0, top: 0, right: 200, bottom: 12 })).toBe(true);
    expect(touches(band, { left: 0, top: 41, right: 200, bottom: 60 })).toBe(false);
    expect(touches(band, { left: 51, top: 0, right: 200, bottom: 60 })).toBe(false);
  });
});
