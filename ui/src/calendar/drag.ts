import { useRef, useState } from 'preact/hooks';
import { invoke, type CalendarDrag } from '../bridge/bridge';

export type DragAction = 'create' | 'move' | 'resizeStart' | 'resizeEnd';
export type DraggedKind = 'entry' | 'blocked' | 'item';

export interface GridPoint {
  date: string;
  minute: number;
}

export interface DragInput {
  action: DragAction;
  kind: DraggedKind;
  itemStart: number;
  itemEnd: number;
  anchor: GridPoint;
  current: GridPoint;
  distancePx: number;
}

/** Asks the core what a drag would do at this point: snapping, limits and refusals are its rules. */
export function decideDrag(input: DragInput): Promise<CalendarDrag> {
  return invoke('query.calendarDrag', {
    action: input.action,
    kind: input.kind,
    itemStart: input.itemStart,
    itemEnd: input.itemEnd,
    anchorDate: input.anchor.date,
    anchorMinute: input.anchor.minute,
    currentDate: input.current.date,
    currentMinute: input.current.minute,
    distancePx: input.distancePx,
  });
}

/**
 * Previews of one drag: at most one question in flight, and only the newest pointer position is asked
 * next, so a fast pointer never queues up answers that are already out of date.
 */
export class DragPreview {
  private pending: DragInput | null = null;
  private busy = false;

  constructor(private readonly show: (outcome: CalendarDrag) => void) {}

  move(input: DragInput): void {
    this.pending = input;
    if (!this.busy) void this.next();
  }

  stop(): void {
    this.pending = null;
  }

  private async next(): Promise<void> {
    const input = this.pending;
    if (!input) return;
    this.pending = null;
    this.busy = true;
    try {
      this.show(await decideDrag(input));
    } catch {
      // A preview that fails shows nothing new; the drop asks again and reports.
    } finally {
      this.busy = false;
    }
    if (this.pending) void this.next();
  }
}

/** Height of one hour on the grid; the whole day is 24 of them. */
export const HOUR_PX = 48;
export const DAY_PX = HOUR_PX * 24;
/** The grid's step in minutes for the keyboard. */
export const STEP = 15;
/** A key press is a deliberate move: it counts as a pointer that travelled well past any drag threshold. */
const KEY_DISTANCE_PX = 1_000;

/** A segment as the grid placed it: its day column and the grid minutes of its edges. */
export interface PlacedSegment extends Draggable {
  day: number;
  startMinute: number;
  endMinute: number;
}

export interface KeyStep {
  action: DragAction;
  minutes: number;
  days: number;
}

/** What an arrow key asks of a focused segment: Shift+Up/Down moves the end (with Alt the start), the other arrows move it by a step or a day; null for other keys. */
export function arrowStep(event: KeyboardEvent): KeyStep | null {
  const vertical = event.key === 'ArrowUp' ? -STEP : event.key === 'ArrowDown' ? STEP : 0;
  const sideways = event.key === 'ArrowLeft' ? -1 : event.key === 'ArrowRight' ? 1 : 0;
  if (!vertical && !sideways) return null;
  if (vertical && event.shiftKey) return { action: event.altKey ? 'resizeStart' : 'resizeEnd', minutes: vertical, days: 0 };
  return { action: 'move', minutes: vertical, days: sideways };
}

/** The key that opens a context menu: the menu key, or Shift+F10. */
export function isMenuKey(event: KeyboardEvent): boolean {
  return event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey);
}

/** The core's decision for a step by the keyboard: the same as a drag of a whole step. */
export function decideStep(days: readonly { date: string }[], segment: PlacedSegment, kind: DraggedKind, step: KeyStep): Promise<CalendarDrag> {
  const date = days[segment.day]!.date;
  const target = days[Math.min(days.length - 1, Math.max(0, segment.day + step.days))]!.date;
  const base = step.action === 'resizeEnd' ? segment.endMinute : segment.startMinute;
  return decideDrag({
    action: step.action,
    kind,
    itemStart: segment.itemStart,
    itemEnd: segment.itemEnd,
    anchor: { date, minute: base },
    current: { date: target, minute: base + step.minutes },
    distancePx: KEY_DISTANCE_PX,
  });
}

/**
 * The keyboard's place in the day columns: Up and Down move the cursor by a step, Enter draws a new
 * interval there through `create` (nothing without it).
 */
export function useDayCursor(initial: number, kind: DraggedKind, create: ((outcome: CalendarDrag) => Promise<void>) | null) {
  const [cursor, setCursor] = useState(initial);
  const onKeyDown = async (event: KeyboardEvent, date: string) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
      event.preventDefault();
      setCursor((minute) => Math.min(1440 - STEP, Math.max(0, minute + (event.key === 'ArrowUp' ? -STEP : STEP))));
    } else if (event.key === 'Enter' && create) {
      event.preventDefault();
      const anchor = { date, minute: cursor };
      await create(await decideDrag({ action: 'create', kind, itemStart: 0, itemEnd: 0, anchor, current: { date, minute: cursor + 1 }, distancePx: 0 }));
    }
  };
  return { cursor, onKeyDown };
}

/** What can be moved or resized on the grid: its times as shown. */
export interface Draggable {
  itemStart: number;
  itemEnd: number;
}

interface ActiveDrag {
  input: DragInput;
  startX: number;
  startY: number;
}

/**
 * The pointer side of drawing, moving and resizing on a grid of day columns: where the pointer is on
 * the grid, the core's preview of every move, and the drop, which `drop` applies. `columns` is the
 * element holding the day columns.
 */
export function useGridDrag<S extends Draggable>(
  days: readonly { date: string }[],
  keyOf: (segment: S) => string,
  drop: (segment: S | null, outcome: CalendarDrag) => Promise<void>,
) {
  const columns = useRef<HTMLDivElement>(null);
  const active = useRef<ActiveDrag | null>(null);
  const previews = useRef<DragPreview | null>(null);
  const [preview, setPreview] = useState<{ outcome: CalendarDrag; key: string | null } | null>(null);

  const pointOf = (event: PointerEvent): GridPoint => {
    const rect = columns.current!.getBoundingClientRect();
    const width = rect.width / days.length;
    const day = Math.min(days.length - 1, Math.max(0, Math.floor((event.clientX - rect.left) / width)));
    const minute = ((event.clientY - rect.top) / DAY_PX) * 1440;
    return { date: days[day]!.date, minute };
  };

  const begin = (event: PointerEvent, action: DragAction, kind: DraggedKind, segment: S | null) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    (event.currentTarget as HTMLElement).setPointerCapture?.(event.pointerId);
    const point = pointOf(event);
    const key = segment ? keyOf(segment) : null;
    active.current = {
      input: { action, kind, itemStart: segment?.itemStart ?? 0, itemEnd: segment?.itemEnd ?? 0, anchor: point, current: point, distancePx: 0 },
      startX: event.clientX,
      startY: event.clientY,
    };
    previews.current = new DragPreview((outcome) => active.current && setPreview({ outcome, key }));
    if (action === 'create') previews.current.move(active.current.input);
  };

  const move = (event: PointerEvent) => {
    const drag = active.current;
    if (!drag) return;
    const distance = Math.hypot(event.clientX - drag.startX, event.clientY - drag.startY);
    drag.input = { ...drag.input, current: pointOf(event), distancePx: Math.max(drag.input.distancePx, distance) };
    previews.current?.move(drag.input);
  };

  const end = async (event: PointerEvent, segment: S | null) => {
    const drag = active.current;
    if (!drag) return;
    move(event);
    active.current = null;
    previews.current?.stop();
    try {
      await drop(segment, await decideDrag(drag.input));
    } finally {
      setPreview(null);
    }
  };

  /** Whether the segment is being dragged now (its ghost shows where it would land). */
  const dragging = (segment: S) => Boolean(preview && preview.key === keyOf(segment) && preview.outcome.started);

  return { columns, preview, begin, move, end, dragging };
}
