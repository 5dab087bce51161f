import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { invoke, type CalendarBackground, type CalendarBlockedSegment, type CalendarDrag, type CalendarEntrySegment, type CalendarWeek } from '../bridge/bridge';
import { formatDuration } from '../format/format';
import { t } from '../i18n/i18n';
import { choose } from '../services/confirm';
import { guard, refusalMessage } from '../services/guard';
import { notify } from '../services/notices';
import { formatDate, formatMinute } from './dates';
import { DAY_PX, HOUR_PX, STEP, arrowStep, decideStep, isMenuKey, useDayCursor, useGridDrag } from './drag';
import { AllDayBands, BackgroundItem, DayColumn, Ghost, GridBox, GridFrame, type BoxHandlers } from './GridParts';
import { DayActions } from './PluginCalendarActions';


export type Brush = { kind: 'entry'; projectId: string } | { kind: 'blocked' };

interface WeekGridProps {
  view: CalendarWeek;
  brush: Brush;
  highlight: ReadonlySet<string>;
  /** Items of other modes drawn faintly behind the entries; null while none are shown. */
  background: CalendarBackground | null;
  onEntryMenu: (segment: CalendarEntrySegment, at: { x: number; y: number }) => void;
  onEdit: (segment: CalendarEntrySegment) => void;
  onDelete: (segment: CalendarEntrySegment) => void;
}

type Segment = CalendarEntrySegment | CalendarBlockedSegment;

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
export function WeekGrid({ view, brush, highlight, background, onEntryMenu, onEdit, onDelete }: WeekGridProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const { cursor, onKeyDown: columnKeys } = useDayCursor(view.workday.startMinutes, brush.kind, (outcome) => commit(view, brush, null, outcome));
  const { columns, preview, begin, move, end, dragging } = useGridDrag<Segment>(view.days, segmentKey, (segment, outcome) =>
    commit(view, brush, segment, outcome),
  );

  // Opening shows the workday, or half an hour before the targets.
  useLayoutEffect(() => {
    const minute = view.scrollMinute ?? Math.max(0, view.workday.startMinutes - 60);
    if (scroller.current) scroller.current.scrollTop = (minute / 60) * HOUR_PX;
  }, [view.from, view.view, view.scrollMinute]);

  const segmentKeys = (event: KeyboardEvent, segment: Segment) => {
    const movable = segment.kind === 'blocked' ? !segment.locked : segment.can.move;
    const step = arrowStep(event);
    if (step && movable) {
      event.preventDefault();
      event.stopPropagation();
      decideStep(view.days, segment, segment.kind === 'blocked' ? 'blocked' : 'entry', step)
        .then((outcome) => commit(view, brush, segment, outcome))
        .catch((reason) => notify.error(refusalMessage(reason)));
      return;
    }
    if (segment.kind === 'blocked') return;
    if (event.key === 'Enter') {
      event.preventDefault();
      onEdit(segment);
    } else if (isMenuKey(event)) {
      event.preventDefault();
      const rect = (event.currentTarget as HTMLElement).getBoundingClientRect();
      onEntryMenu(segment, { x: rect.left + 8, y: rect.top + 8 });
    } else if (event.key === 'Delete') {
      event.preventDefault();
      onDelete(segment);
    }
  };

  return (
    <GridFrame
      days={view.days}
      className="calendar-grid"
      testId="calendar-grid"
      scroller={scroller}
      columns={columns}
      head={(date) => (
        <>
          <span class="calendar-total" data-testid="calendar-day-total">
            {t('calendar.dayTotal', { duration: formatDuration(view.days.find((day) => day.date === date)!.totalMs) })}
          </span>
          <DayActions date={date} />
        </>
      )}
      above={background && background.allDay.length > 0 && <AllDayBands bands={background.allDay} days={view.days.length} faint />}
    >
      <Workday view={view} />
      {view.days.map((day, index) => (
        <DayColumn
          key={day.date}
          date={day.date}
          label={t('calendar.dayColumn', { day: formatDate(day.date, { weekday: 'long', day: 'numeric', month: 'long' }), time: formatMinute(cursor) })}
          cursor={cursor}
          onPointerDown={(event) => begin(event, 'create', brush.kind, null)}
          onPointerMove={move}
          onPointerUp={(event) => void end(event, null)}
          onKeyDown={(event) => void columnKeys(event, day.date)}
        >
          {background?.items
            .filter((item) => item.day === index)
            .map((item) => (
              <BackgroundItem key={`${item.mode}:${item.itemId}:${item.day}`} item={item} />
            ))}
          {view.blocked
            .filter((segment) => segment.day === index)
            .map((segment) => (
              <SegmentBox
                key={segmentKey(segment)}
                segment={segment}
                dragging={dragging(segment)}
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
                dragging={dragging(segment)}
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
        </DayColumn>
      ))}
      {preview && preview.outcome.started && <Ghost view={view} outcome={preview.outcome} />}
    </GridFrame>
  );
}

interface SegmentBoxProps extends BoxHandlers {
  segment: Segment;
  highlighted?: boolean;
  dragging: boolean;
}

function SegmentBox({ segment, highlighted, dragging, ...handlers }: SegmentBoxProps) {
  const blocked = segment.kind === 'blocked';
  const classes = [`calendar-${segment.kind}`];
  if (highlighted) classes.push('calendar-highlight');
  if (dragging) classes.push('calendar-dragging');
  if (!blocked && segment.invoiced) classes.push('calendar-invoiced');
  return (
    <GridBox
      segment={blocked ? { ...segment, lane: 0, lanes: 1 } : segment}
      classes={classes}
      hue={blocked ? null : segment.hue}
      title={blocked ? segment.label : segment.reasons.edit ? t(segment.reasons.edit) : t('calendar.segmentHelp')}
      testId={blocked ? 'calendar-blocked' : 'calendar-segment'}
      data={blocked ? { 'area-id': segment.areaId } : { 'entry-id': segment.entryId ?? 'live' }}
      resizable
      heading={blocked ? segment.label || t('calendar.blockedBrush') : segment.projectName}
      time={`${formatMinute(segment.startMinute)}–${formatMinute(segment.endMinute)}${segment.kind === 'live' ? ` · ${t('calendar.running')}` : ''}`}
      note={blocked ? null : segment.note}
      {...handlers}
    />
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
