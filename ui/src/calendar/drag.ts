import { invoke, type CalendarDrag } from '../bridge/bridge';

export type DragAction = 'create' | 'move' | 'resizeStart' | 'resizeEnd';
export type DraggedKind = 'entry' | 'blocked';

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
