// The pieces both calendar grids draw: the hours, the ghost of a drag, all-day bands and the faint
// items of other modes.
import type { ComponentChild, ComponentChildren, RefObject } from 'preact';
import type { CalendarDrag, CalendarModeBand, CalendarModeItem } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { t } from '../i18n/i18n';
import { formatDate, formatMinute } from './dates';
import { DAY_PX, HOUR_PX, isMenuKey, type DragAction } from './drag';

/** An item's hue, or the accent's for an item without one. */
export function hueStyle(hue: number | null): Record<string, string> {
  return hue === null ? {} : { '--hue': String(hue) };
}

export function itemTitle(item: CalendarModeItem | CalendarModeBand): string {
  const parts = [item.title];
  if (item.subtitle) parts.push(item.subtitle);
  if (item.state) parts.push(t(`calendar.modes.${item.state}`));
  if (item.readOnly) parts.push(t('calendar.modes.readOnlyMark'));
  return parts.join(' · ');
}

/** Where a laid-out segment sits in its day column. */
export function placement(segment: { startMinute: number; endMinute: number; lane: number; lanes: number }): Record<string, string> {
  return {
    top: `${(segment.startMinute / 1440) * DAY_PX}px`,
    height: `${Math.max(6, ((segment.endMinute - segment.startMinute) / 1440) * DAY_PX)}px`,
    left: `calc(${(segment.lane / segment.lanes) * 100}% + 2px)`,
    width: `calc(${100 / segment.lanes}% - 4px)`,
  };
}

/** The hours of the day beside the columns. */
function HourLabels() {
  return (
    <div class="calendar-hours" aria-hidden="true">
      {Array.from({ length: 24 }, (_, hour) => (
        <span key={hour} style={{ top: `${hour * HOUR_PX}px` }}>
          {formatMinute(hour * 60)}
        </span>
      ))}
    </div>
  );
}

/** Where the dragged item would land, as the core decided it; a refused place is marked. */
export function Ghost({ view, outcome }: { view: { days: readonly { date: string }[] }; outcome: CalendarDrag }) {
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

interface AllDayBandsProps {
  bands: CalendarModeBand[];
  days: number;
  /** Faint bands of other modes behind the entries: shown, not used. */
  faint?: boolean;
  onOpen?: (band: CalendarModeBand) => void;
  onMenu?: (band: CalendarModeBand, at: { x: number; y: number }) => void;
}

/** All-day items as bands over the days they cover, above the hours. */
export function AllDayBands({ bands, days, faint = false, onOpen, onMenu }: AllDayBandsProps) {
  const rows = Math.max(...bands.map((band) => band.row)) + 1;
  return (
    <div class="calendar-all-day" style={{ gridTemplateColumns: `76px repeat(${days}, 1fr)`, gridTemplateRows: `repeat(${rows}, auto)` }} aria-hidden={faint ? 'true' : undefined}>
      <span class="calendar-all-day-label" style={{ gridRow: `1 / span ${rows}` }}>
        {t('calendar.modes.allDay')}
      </span>
      {bands.map((band) => {
        const style = { gridColumn: `${band.firstDay + 2} / ${band.lastDay + 3}`, gridRow: String(band.row + 1), ...hueStyle(band.hue) };
        if (faint)
          return (
            <span key={`${band.mode}:${band.itemId}`} class="calendar-band calendar-band-faint" style={style} data-testid="calendar-background-band">
              {band.title}
            </span>
          );
        return (
          <button
            key={band.itemId}
            type="button"
            class={`calendar-band${band.state ? ` calendar-item-${band.state}` : ''}`}
            style={style}
            title={itemTitle(band)}
            data-testid="calendar-band"
            data-item-id={band.itemId}
            onClick={() => onOpen?.(band)}
            onContextMenu={(event) => {
              event.preventDefault();
              onMenu?.(band, { x: event.clientX, y: event.clientY });
            }}
            onKeyDown={(event) => {
              if (isMenuKey(event)) {
                event.preventDefault();
                const rect = event.currentTarget.getBoundingClientRect();
                onMenu?.(band, { x: rect.left + 8, y: rect.top + 8 });
              }
            }}
          >
            {band.icon && <Icon name={band.icon} />} {band.title}
          </button>
        );
      })}
    </div>
  );
}

/** An item of another mode drawn faintly behind the entries: shown, never in the way. */
export function BackgroundItem({ item }: { item: CalendarModeItem }) {
  return (
    <div class="calendar-background-item" aria-hidden="true" title={item.modeLabel ? `${item.modeLabel}: ${item.title}` : item.title} data-testid="calendar-background-item" data-item-id={item.itemId} style={{ ...placement(item), ...hueStyle(item.hue) }}>
      {item.title}
    </div>
  );
}

interface GridFrameProps {
  days: readonly { date: string; today: boolean }[];
  testId: string;
  className: string;
  scroller: RefObject<HTMLDivElement | null>;
  columns: RefObject<HTMLDivElement | null>;
  /** What a day's head shows below its date. */
  head?: (date: string) => ComponentChild;
  /** What sits between the heads and the hours: all-day bands, a note. */
  above?: ComponentChild;
  /** The day columns and what lies over them. */
  children: ComponentChildren;
}

/** The frame of a week or day grid: the days' heads, and the 24 hours with the day columns beside them. */
export function GridFrame({ days, testId, className, scroller, columns, head, above, children }: GridFrameProps) {
  return (
    <div class={className} data-testid={testId}>
      <div class="calendar-heads" style={{ gridTemplateColumns: `76px repeat(${days.length}, 1fr)` }}>
        <span />
        {days.map((day) => (
          <div key={day.date} class={`calendar-head${day.today ? ' calendar-today' : ''}`} data-testid="calendar-day-head" data-date={day.date}>
            <strong>{formatDate(day.date, { weekday: 'short', day: 'numeric', month: 'short' })}</strong>
            {head?.(day.date)}
          </div>
        ))}
      </div>
      {above}
      <div class="calendar-scroll" ref={scroller}>
        <div class="calendar-body" style={{ height: `${DAY_PX}px`, gridTemplateColumns: `76px 1fr` }}>
          <HourLabels />
          <div class="calendar-columns" ref={columns} style={{ gridTemplateColumns: `repeat(${days.length}, 1fr)` }}>
            {children}
          </div>
        </div>
      </div>
    </div>
  );
}

interface DayColumnProps {
  date: string;
  label: string;
  /** Where the keyboard's cursor is drawn; null where nothing can be drawn. */
  cursor: number | null;
  onPointerDown: (event: PointerEvent) => void;
  onPointerMove: (event: PointerEvent) => void;
  onPointerUp: (event: PointerEvent) => void;
  onKeyDown: (event: KeyboardEvent) => void;
  children: ComponentChildren;
}

/** One day's column of the grid: a focusable group its segments lie in. */
export function DayColumn({ date, label, cursor, onPointerDown, onPointerMove, onPointerUp, onKeyDown, children }: DayColumnProps) {
  return (
    <div
      class={`calendar-column${cursor === null ? ' calendar-column-fixed' : ''}`}
      role="group"
      tabIndex={0}
      aria-label={label}
      data-testid="calendar-column"
      data-date={date}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onKeyDown={onKeyDown}
    >
      {cursor !== null && <span class="calendar-cursor" style={{ top: `${(cursor / 1440) * DAY_PX}px` }} aria-hidden="true" />}
      {children}
    </div>
  );
}

/** What a segment on the grid answers: the pointer, the keyboard, a double click and the context menu. */
export interface BoxHandlers {
  onPointerDown: (event: PointerEvent, action: DragAction) => void;
  onPointerMove: (event: PointerEvent) => void;
  onPointerUp: (event: PointerEvent) => void;
  onKeyDown: (event: KeyboardEvent) => void;
  onDoubleClick?: () => void;
  onContextMenu?: (event: MouseEvent) => void;
}

interface GridBoxProps extends BoxHandlers {
  segment: { startMinute: number; endMinute: number; lane: number; lanes: number; continuesBefore: boolean; continuesAfter: boolean };
  classes: string[];
  hue: number | null;
  title: string;
  testId: string;
  data: Record<string, string | undefined>;
  resizable: boolean;
  heading: ComponentChild;
  time: string;
  note: string | null;
  ariaLabel?: string;
}

/** A segment on the grid: moved by dragging it, resized by its edges, reached with the keyboard. */
export function GridBox(props: GridBoxProps) {
  const { segment, onPointerDown } = props;
  const classes = ['calendar-segment', ...props.classes];
  if (segment.continuesBefore) classes.push('calendar-continues-before');
  if (segment.continuesAfter) classes.push('calendar-continues-after');
  const data = Object.fromEntries(Object.entries(props.data).map(([name, value]) => [`data-${name}`, value]));
  return (
    <div
      class={classes.join(' ')}
      style={{ ...placement(segment), ...hueStyle(props.hue) }}
      role="button"
      tabIndex={0}
      title={props.title}
      aria-label={props.ariaLabel}
      data-testid={props.testId}
      {...data}
      data-start-minute={segment.startMinute}
      data-end-minute={segment.endMinute}
      onPointerDown={(event) => onPointerDown(event, 'move')}
      onPointerMove={props.onPointerMove}
      onPointerUp={props.onPointerUp}
      onKeyDown={props.onKeyDown}
      onDblClick={props.onDoubleClick}
      onContextMenu={props.onContextMenu}
    >
      {props.resizable && !segment.continuesBefore && (
        <span class="calendar-resize calendar-resize-top" data-testid="calendar-resize-start" aria-hidden="true" onPointerDown={(event) => onPointerDown(event, 'resizeStart')} />
      )}
      <span class="calendar-segment-title">{props.heading}</span>
      <span class="calendar-segment-time">{props.time}</span>
      {props.note && <span class="calendar-segment-note">{props.note}</span>}
      {props.resizable && !segment.continuesAfter && (
        <span class="calendar-resize calendar-resize-bottom" data-testid="calendar-resize-end" aria-hidden="true" onPointerDown={(event) => onPointerDown(event, 'resizeEnd')} />
      )}
    </div>
  );
}
