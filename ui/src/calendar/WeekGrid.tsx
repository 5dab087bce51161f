import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { invoke, type CalendarBlockedSegment, type CalendarDrag, type CalendarEntrySegment, type CalendarWeek } from '../bridge/bridge';
import { formatDuration } from '../format/format';
import { t } from '../i18n/i18n';
import { choose } from '../services/confirm';
import { guard, refusalMessage } from '../services/guard';
import { notify } from '../services/notices';
import { formatDate, formatMinute } from './dates';
import { DragPreview, decideDrag, type DragAction, type DragInput, type DraggedKind } from './drag';
import { DayActions } from './PluginCalendarActions';

/** Height of one hour on the grid; the whole day is 24 of them. */
const HOUR_PX = 48;
const DAY_PX = HOUR_PX * 24;
const STEP = 15;
/** A key press is a deliberate move: it counts as a pointer that travelled well past any drag threshold. */
const KEY_DISTANCE_PX = 1_000;

export type Brush = { kind: 'entry'; projectId: string } | { kind: 'blocked' };

interface WeekGridProps {
  view: CalendarWeek;
  brush: Brush;
  highlight: ReadonlySet<string>;
  onEntryMenu: (segment: CalendarEntrySegment, at: { x: number; y: number }) => void;
  onEdit: (segment: CalendarEntrySegment) => void;
  onDelete: (segment: CalendarEntrySegment) => void;
}

type Segment = CalendarEntrySegment | CalendarBlockedSegment;

interface Active {
  input: DragInput;
  segmentKey: string | null;
  startX: number;
  startY: number;
}

function segmentKey(segment: Segment): string {
  return segment.kind === 'blocked' ? `blocked:${segment.areaId}:${segment.date}:${segment.day}` : `${segment.kind}:${segment.entryId ?? 'live'}:${segment.day}`;
}


/** Applies a decided drag: the store's operations do the change, refusals are the core's texts. */
async function commit(view: CalendarWeek, brush: Brush, segment: Segment | null, outcome: CalendarDrag): Promise<void> {
  if (outcome.refusal) {
    notify.error(outcome.refusal);
    return;
  }
  if (!outcome.started || !outcome.changed) return;
  if (!segment) {
    await guard(
      () =>
        invoke('core.calendarDraw', {
          kind: brush.kind,
          startTime: outcome.start,
          endTime: outcome.end,
          brushProjectId: brush.kind === 'entry' ? brush.projectId : '',
          filter: view.filter,
        }),
      { success: (answer) => ({ key: answer.notice }) },
    );
    return;
  }
  const durationMs = outcome.end - outcome.start;
  if (segment.kind === 'entry' && segment.entryId) {
    const entryId = segment.entryId;
    await guard(() => invoke('core.updateEntry', { entryId, changes: { startTime: outcome.start, durationMs } }), { success: 'entries.updated' });
    return;
  }
  if (segment.kind !== 'blocked') return;
  const { areaId, date } = segment;
  const saved = { success: 'blockedAreas.saved' } as const;
  if (!segment.series) {
    await guard(() => invoke('core.changeBlockedOccurrence', { areaId, date, startTime: outcome.start, durationMs }), saved);
    return;
  }
  const answer = await choose({
    title: t('blockedAreas.recurringTitle'),
    message: t('blockedAreas.recurringMove'),
    confirmLabel: t('blockedAreas.wholeSeries'),
    alternativeLabel: t('blockedAreas.onlyThisOccurrence'),
    cancelLabel: t('common.cancel'),
    icon: 'repeat',
  });
  if (answer === 'alternative') await guard(() => invoke('core.changeBlockedOccurrence', { areaId, date, startTime: outcome.start, durationMs }), saved);
  if (answer === 'confirm') await guard(() => invoke('core.moveBlockedSeries', { areaId, date, startTime: outcome.start, durationMs }), saved);
}

/**
 * The week or day grid: 24 hours from midnight, a column per day with its segments in lanes and the
 * blocked occurrences, the workday with its handles. Drawing, moving and resizing ask the core for
 * every pointer move and show its answer; the keyboard reaches every one of these actions.
 */
export function WeekGrid({ view, brush, highlight, onEntryMenu, onEdit, onDelete }: WeekGridProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const columns = useRef<HTMLDivElement>(null);
  const active = useRef<Active | null>(null);
  const [preview, setPreview] = useState<{ outcome: CalendarDrag; key: string | null } | null>(null);
  const previews = useRef<DragPreview | null>(null);
  const [cursor, setCursor] = useState<number>(view.workday.startMinutes);

  // Opening shows the workday, or half an hour before the targets.
  useLayoutEffect(() => {
    const minute = view.scrollMinute ?? Math.max(0, view.workday.startMinutes - 60);
    if (scroller.current) scroller.current.scrollTop = (minute / 60) * HOUR_PX;
  }, [view.from, view.view, view.scrollMinute]);

  const pointOf = (event: PointerEvent) => {
    const rect = columns.current!.getBoundingClientRect();
    const width = rect.width / view.days.length;
    const day = Math.min(view.days.length - 1, Math.max(0, Math.floor((event.clientX - rect.left) / width)));
    const minute = ((event.clientY - rect.top) / DAY_PX) * 1440;
    return { date: view.days[day]!.date, minute };
  };

  const begin = (event: PointerEvent, action: DragAction, kind: DraggedKind, segment: Segment | null) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    (event.currentTarget as HTMLElement).setPointerCapture?.(event.pointerId);
    const point = pointOf(event);
    const key = segment ? segmentKey(segment) : null;
    active.current = {
      input: { action, kind, itemStart: segment?.itemStart ?? 0, itemEnd: segment?.itemEnd ?? 0, anchor: point, current: point, distancePx: 0 },
      segmentKey: key,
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

  const end = async (event: PointerEvent, segment: Segment | null) => {
    const drag = active.current;
    if (!drag) return;
    move(event);
    active.current = null;
    previews.current?.stop();
    const input = drag.input;
    try {
      const outcome = await decideDrag(input);
      if (!outcome.started && segment?.kind === 'entry') return;
      await commit(view, brush, segment, outcome);
    } finally {
      setPreview(null);
    }
  };

  // Keyboard: the same decisions as a drag of a whole step.
  const stepSegment = async (segment: Segment, action: DragAction, minutes: number, days: number) => {
    const date = view.days[segment.day]!.date;
    const target = view.days[Math.min(view.days.length - 1, Math.max(0, segment.day + days))]!.date;
    const base = action === 'resizeEnd' ? segment.endMinute : segment.startMinute;
    const outcome = await decideDrag({
      action,
      kind: segment.kind === 'blocked' ? 'blocked' : 'entry',
      itemStart: segment.itemStart,
      itemEnd: segment.itemEnd,
      anchor: { date, minute: base },
      current: { date: target, minute: base + minutes },
      distancePx: KEY_DISTANCE_PX,
    });
    await commit(view, brush, segment, outcome);
  };

  const segmentKeys = (event: KeyboardEvent, segment: Segment) => {
    const movable = segment.kind === 'blocked' ? !segment.locked : segment.can.move;
    const vertical = event.key === 'ArrowUp' ? -STEP : event.key === 'ArrowDown' ? STEP : 0;
    const sideways = event.key === 'ArrowLeft' ? -1 : event.key === 'ArrowRight' ? 1 : 0;
    if ((vertical || sideways) && movable) {
      event.preventDefault();
      event.stopPropagation();
      const step =
        vertical && event.shiftKey
          ? stepSegment(segment, event.altKey ? 'resizeStart' : 'resizeEnd', vertical, 0)
          : stepSegment(segment, 'move', vertical, sideways);
      step.catch((reason) => notify.error(refusalMessage(reason)));
      return;
    }
    if (segment.kind === 'blocked') return;
    if (event.key === 'Enter') {
      event.preventDefault();
      onEdit(segment);
    } else if (event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey)) {
      event.preventDefault();
      const rect = (event.currentTarget as HTMLElement).getBoundingClientRect();
      onEntryMenu(segment, { x: rect.left + 8, y: rect.top + 8 });
    } else if (event.key === 'Delete') {
      event.preventDefault();
      onDelete(segment);
    }
  };

  const columnKeys = async (event: KeyboardEvent, date: string) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
      event.preventDefault();
      setCursor((minute) => Math.min(1440 - STEP, Math.max(0, minute + (event.key === 'ArrowUp' ? -STEP : STEP))));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      const point = { date, minute: cursor };
      await commit(view, brush, null, await decideDrag({ action: 'create', kind: brush.kind, itemStart: 0, itemEnd: 0, anchor: point, current: { date, minute: cursor + 1 }, distancePx: 0 }));
    }
  };

  const dragShown = (key: string) => preview && preview.key === key && preview.outcome.started;

  return (
    <div class="calendar-grid" data-testid="calendar-grid">
      <div class="calendar-heads" style={{ gridTemplateColumns: `76px repeat(${view.days.length}, 1fr)` }}>
        <span />
        {view.days.map((day) => (
          <div key={day.date} class={`calendar-head${day.today ? ' calendar-today' : ''}`} data-testid="calendar-day-head" data-date={day.date}>
            <strong>{formatDate(day.date, { weekday: 'short', day: 'numeric', month: 'short' })}</strong>
            <span class="calendar-total" data-testid="calendar-day-total">
              {t('calendar.dayTotal', { duration: formatDuration(day.totalMs) })}
            </span>
            <DayActions date={day.date} />
          </div>
        ))}
      </div>
      <div class="calendar-scroll" ref={scroller}>
        <div class="calendar-body" style={{ height: `${DAY_PX}px`, gridTemplateColumns: `76px 1fr` }}>
          <div class="calendar-hours" aria-hidden="true">
            {Array.from({ length: 24 }, (_, hour) => (
              <span key={hour} style={{ top: `${hour * HOUR_PX}px` }}>
                {formatMinute(hour * 60)}
              </span>
            ))}
          </div>
          <div class="calendar-columns" ref={columns} style={{ gridTemplateColumns: `repeat(${view.days.length}, 1fr)` }}>
            <Workday view={view} />
            {view.days.map((day, index) => (
              <div
                key={day.date}
                class="calendar-column"
                role="group"
                tabIndex={0}
                aria-label={t('calendar.dayColumn', { day: formatDate(day.date, { weekday: 'long', day: 'numeric', month: 'long' }), time: formatMinute(cursor) })}
                data-testid="calendar-column"
                data-date={day.date}
                onPointerDown={(event) => begin(event, 'create', brush.kind, null)}
                onPointerMove={move}
                onPointerUp={(event) => void end(event, null)}
                onKeyDown={(event) => void columnKeys(event, day.date)}
              >
                <span class="calendar-cursor" style={{ top: `${(cursor / 1440) * DAY_PX}px` }} aria-hidden="true" />
                {view.blocked
                  .filter((segment) => segment.day === index)
                  .map((segment) => (
                    <SegmentBox
                      key={segmentKey(segment)}
                      segment={segment}
                      dragging={Boolean(dragShown(segmentKey(segment)))}
                      onPointerDown={(event, action) => !segment.locked && begin(event, action, 'blocked', segment)}
                      onPointerMove={move}
                      onPointerUp={(event) => void end(event, segment)}
                      onKeyDown={(event) => segmentKeys(event, segment)}
                    />
                  ))}
                {view.segments
                  .filter((segment) => segment.day === index)
                  .map((segment) => (
                    <SegmentBox
                      key={segmentKey(segment)}
                      segment={segment}
                      highlighted={segment.entryId !== null && highlight.has(segment.entryId)}
                      dragging={Boolean(dragShown(segmentKey(segment)))}
                      onPointerDown={(event, action) => {
                        if (!segment.can.move) {
                          event.stopPropagation();
                          return;
                        }
                        begin(event, action, 'entry', segment);
                      }}
                      onPointerMove={move}
                      onPointerUp={(event) => void end(event, segment)}
                      onKeyDown={(event) => segmentKeys(event, segment)}
                      onDoubleClick={() => onEdit(segment)}
                      onContextMenu={(event) => {
                        event.preventDefault();
                        onEntryMenu(segment, { x: event.clientX, y: event.clientY });
                      }}
                    />
                  ))}
              </div>
            ))}
            {preview && preview.outcome.started && <Ghost view={view} outcome={preview.outcome} />}
          </div>
        </div>
      </div>
    </div>
  );
}

interface SegmentBoxProps {
  segment: Segment;
  highlighted?: boolean;
  dragging: boolean;
  onPointerDown: (event: PointerEvent, action: DragAction) => void;
  onPointerMove: (event: PointerEvent) => void;
  onPointerUp: (event: PointerEvent) => void;
  onKeyDown: (event: KeyboardEvent) => void;
  onDoubleClick?: () => void;
  onContextMenu?: (event: MouseEvent) => void;
}

function SegmentBox({ segment, highlighted, dragging, onPointerDown, onPointerMove, onPointerUp, onKeyDown, onDoubleClick, onContextMenu }: SegmentBoxProps) {
  const lanes = segment.kind === 'blocked' ? 1 : segment.lanes;
  const lane = segment.kind === 'blocked' ? 0 : segment.lane;
  const top = (segment.startMinute / 1440) * DAY_PX;
  const height = Math.max(6, ((segment.endMinute - segment.startMinute) / 1440) * DAY_PX);
  const classes = ['calendar-segment', `calendar-${segment.kind}`];
  if (highlighted) classes.push('calendar-highlight');
  if (dragging) classes.push('calendar-dragging');
  if (segment.kind !== 'blocked' && segment.invoiced) classes.push('calendar-invoiced');
  if (segment.continuesBefore) classes.push('calendar-continues-before');
  if (segment.continuesAfter) classes.push('calendar-continues-after');
  const style: Record<string, string> = {
    top: `${top}px`,
    height: `${height}px`,
    left: `calc(${(lane / lanes) * 100}% + 2px)`,
    width: `calc(${100 / lanes}% - 4px)`,
  };
  if (segment.kind !== 'blocked') style['--hue'] = String(segment.hue);
  const title = segment.kind === 'blocked' ? segment.label : segment.reasons.edit ? t(segment.reasons.edit) : t('calendar.segmentHelp');
  return (
    <div
      class={classes.join(' ')}
      style={style}
      role="button"
      tabIndex={0}
      title={title}
      data-testid={segment.kind === 'blocked' ? 'calendar-blocked' : 'calendar-segment'}
      data-entry-id={segment.kind === 'blocked' ? undefined : segment.entryId ?? 'live'}
      data-area-id={segment.kind === 'blocked' ? segment.areaId : undefined}
      data-start-minute={segment.startMinute}
      data-end-minute={segment.endMinute}
      onPointerDown={(event) => onPointerDown(event, 'move')}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onKeyDown={onKeyDown}
      onDblClick={onDoubleClick}
      onContextMenu={onContextMenu}
    >
      {!segment.continuesBefore && (
        <span class="calendar-resize calendar-resize-top" data-testid="calendar-resize-start" aria-hidden="true" onPointerDown={(event) => onPointerDown(event, 'resizeStart')} />
      )}
      <span class="calendar-segment-title">{segment.kind === 'blocked' ? segment.label || t('calendar.blockedBrush') : segment.projectName}</span>
      <span class="calendar-segment-time">
        {formatMinute(segment.startMinute)}–{formatMinute(segment.endMinute)}
        {segment.kind === 'live' && ` · ${t('calendar.running')}`}
      </span>
      {segment.kind !== 'blocked' && segment.note && <span class="calendar-segment-note">{segment.note}</span>}
      {!segment.continuesAfter && (
        <span class="calendar-resize calendar-resize-bottom" data-testid="calendar-resize-end" aria-hidden="true" onPointerDown={(event) => onPointerDown(event, 'resizeEnd')} />
      )}
    </div>
  );
}

/** Where the dragged item would land, as the core decided it; a refused place is marked. */
function Ghost({ view, outcome }: { view: CalendarWeek; outcome: CalendarDrag }) {
  const day = view.days.findIndex((candidate) => candidate.date === outcome.date);
  if (day < 0) return null;
  const width = 100 / view.days.length;
  return (
    <div
      class={`calendar-ghost${outcome.refusal ? ' calendar-ghost-refused' : ''}`}
      data-testid="calendar-ghost"
      aria-hidden="true"
      style={{
        left: `${day * width}%`,
        width: `${width}%`,
        top: `${(outcome.startMinute / 1440) * DAY_PX}px`,
        height: `${((outcome.endMinute - outcome.startMinute) / 1440) * DAY_PX}px`,
      }}
    >
      {formatMinute(outcome.startMinute)}–{formatMinute(outcome.endMinute)}
    </div>
  );
}

/** The workday band with its two handles: dragged with the pointer or moved by 15 minutes with the arrow keys. */
function Workday({ view }: { view: CalendarWeek }) {
  const [local, setLocal] = useState(view.workday);
  const dragging = useRef<'start' | 'end' | null>(null);
  useEffect(() => setLocal(view.workday), [view.workday.startMinutes, view.workday.endMinutes]);

  const save = (value: { startMinutes: number; endMinutes: number }) =>
    void guard(() => invoke('core.saveSettings', { changes: { workdayStartMinutes: value.startMinutes, workdayEndMinutes: value.endMinutes } }));

  const set = (which: 'start' | 'end', minute: number) => {
    const snapped = Math.min(1440, Math.max(0, Math.round(minute / STEP) * STEP));
    const next = which === 'start' ? { ...local, startMinutes: snapped } : { ...local, endMinutes: snapped };
    setLocal(next);
    return next;
  };

  const handle = (which: 'start' | 'end') => {
    const minute = which === 'start' ? local.startMinutes : local.endMinutes;
    return (
      <div
        class={`calendar-workday-handle calendar-workday-${which}`}
        style={{ top: `${(minute / 1440) * DAY_PX}px` }}
        role="slider"
        tabIndex={0}
        aria-orientation="vertical"
        aria-valuemin={0}
        aria-valuemax={1440}
        aria-valuenow={minute}
        aria-valuetext={formatMinute(minute)}
        aria-label={t(which === 'start' ? 'calendar.workdayStart' : 'calendar.workdayEnd', { time: formatMinute(minute) })}
        title={t(which === 'start' ? 'calendar.workdayStart' : 'calendar.workdayEnd', { time: formatMinute(minute) })}
        data-testid={`calendar-workday-${which}`}
        onPointerDown={(event) => {
          event.stopPropagation();
          dragging.current = which;
          (event.currentTarget as HTMLElement).setPointerCapture?.(event.pointerId);
        }}
        onPointerMove={(event) => {
          if (dragging.current !== which) return;
          const rect = (event.currentTarget as HTMLElement).parentElement!.getBoundingClientRect();
          set(which, ((event.clientY - rect.top) / DAY_PX) * 1440);
        }}
        onPointerUp={(event) => {
          if (dragging.current !== which) return;
          dragging.current = null;
          event.stopPropagation();
          save(local);
        }}
        onKeyDown={(event) => {
          if (event.key !== 'ArrowUp' && event.key !== 'ArrowDown') return;
          event.preventDefault();
          event.stopPropagation();
          save(set(which, minute + (event.key === 'ArrowUp' ? -STEP : STEP)));
        }}
      />
    );
  };

  return (
    <>
      <div
        class="calendar-workday"
        aria-hidden="true"
        style={{ top: `${(local.startMinutes / 1440) * DAY_PX}px`, height: `${(Math.max(0, local.endMinutes - local.startMinutes) / 1440) * DAY_PX}px` }}
      />
      {handle('start')}
      {handle('end')}
    </>
  );
}
