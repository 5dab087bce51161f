/**
 * A selection of entry rows as pure steps over row ids, shared by the evaluation panel and the
 * timesheet, and by pointer and keyboard.
 * `order` is every row of the panel in display order; only `selectable` ones ever join a selection.
 */
export type Selection = ReadonlySet<string>;

export function toggled(selection: Selection, id: string): Set<string> {
  const next = new Set(selection);
  if (next.has(id)) next.delete(id);
  else next.add(id);
  return next;
}

/** Adds the rows from the anchor to `id` (both included, in display order); without anchor just `id`. */
export function withRange(
  selection: Selection,
  order: readonly string[],
  selectable: (id: string) => boolean,
  anchor: string | null,
  id: string,
): Set<string> {
  const next = new Set(selection);
  const to = order.indexOf(id);
  const from = anchor === null ? -1 : order.indexOf(anchor);
  if (to < 0) return next;
  const [low, high] = from < 0 ? [to, to] : [Math.min(from, to), Math.max(from, to)];
  for (const row of order.slice(low, high + 1)) if (selectable(row)) next.add(row);
  return next;
}

export interface Band {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** The rectangle between two pointer positions. */
export function bandBetween(a: { x: number; y: number }, b: { x: number; y: number }): Band {
  return { left: Math.min(a.x, b.x), top: Math.min(a.y, b.y), right: Math.max(a.x, b.x), bottom: Math.max(a.y, b.y) };
}

export function touches(band: Band, box: Band): boolean {
  return band.left <= box.right && box.left <= band.right && band.top <= box.bottom && box.top <= band.bottom;
}

/** A drag becomes a rubber band once the pointer moved this far. */
export const BAND_THRESHOLD_PX = 6;
/** A plain click right after clearing the selection does not open the row. */
export const CLEAR_GRACE_MS = 600;
