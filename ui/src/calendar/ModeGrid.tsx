import { useLayoutEffect, useRef } from 'preact/hooks';
import { invoke, type CalendarDrag, type CalendarModeBand, type CalendarModeItem, type CalendarModeWeek } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { t } from '../i18n/i18n';
import { guard, refusalMessage } from '../services/guard';
import { notify } from '../services/notices';
import { formatDate, formatMinute } from './dates';
import { HOUR_PX, arrowStep, decideStep, isMenuKey, useDayCursor, useGridDrag } from './drag';
import { AllDayBands, DayColumn, Ghost, GridBox, GridFrame, itemTitle, placement, type BoxHandlers } from './GridParts';

/** An item of a mode as the page names it to the core: by its id and the times it was shown with. */
export function itemRef(mode: string, item: CalendarModeItem | CalendarModeBand) {
  return { mode, itemId: item.itemId, itemStart: item.itemStart, itemEnd: item.itemEnd };
}

function itemKey(item: CalendarModeItem): string {
  return `${item.itemId}:${item.day}`;
}

/** What the mode's editor opens on: an item, or a span drawn for a new one. */
export type EditorTarget = { item: CalendarModeItem | CalendarModeBand; span: null } | { item: null; span: { start: number; end: number } };

interface ModeGridProps {
  view: CalendarModeWeek;
  onMenu: (item: CalendarModeItem | CalendarModeBand, at: { x: number; y: number }) => void;
  onEditor: (target: EditorTarget) => void;
  /** After a change the mode's answer may differ although the workspace did not change: ask again. */
  onChanged: () => void;
}

/**
 * The week or day of a plugin's calendar mode: its all-day items as bands over their days, its timed
 * items in lanes like entries and, when the mode asks for them, the entries faintly behind. Drawing on
 * free time proposes a new item, moving and resizing change one, a double click or Enter opens one
 * and the context menu offers the mode's actions; the plugin decides through the core what comes of it.
 */
export function ModeGrid({ view, onMenu, onEditor, onChanged }: ModeGridProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const mode = view.mode;

  const apply = async (action: () => Promise<null>) => {
    const done = await guard(action);
    if (done.ok) onChanged();
  };
  const drop = async (item: CalendarModeItem | null, outcome: CalendarDrag) => {
    if (outcome.refusal) {
      notify.error(outcome.refusal);
      return;
    }
    if (!outcome.started || !outcome.changed) return;
    const times = { startTime: outcome.start, endTime: outcome.end };
    if (item) await apply(() => invoke('core.calendarModeChange', { ...itemRef(mode, item), ...times }));
    else if (view.create === 'editor') onEditor({ item: null, span: { start: outcome.start, end: outcome.end } });
    else await apply(() => invoke('core.calendarModeCreate', { mode, ...times }));
  };
  const { columns, preview, begin, move, end, dragging } = useGridDrag<CalendarModeItem>(view.days, itemKey, drop);
  const creates = view.create !== null;
  const { cursor, onKeyDown: columnKeys } = useDayCursor(8 * 60, 'item', creates ? (outcome) => drop(null, outcome) : null);
  const open = (item: CalendarModeItem | CalendarModeBand) => {
    if (!item.can.open) return;
    if (view.open === 'editor') onEditor({ item, span: null });
    else if (view.open === 'call') void apply(() => invoke('core.calendarModeOpen', itemRef(mode, item)));
  };

  useLayoutEffect(() => {
    if (scroller.current) scroller.current.scrollTop = 7 * HOUR_PX;
  }, [view.from, view.view]);

  const itemKeys = (event: KeyboardEvent, item: CalendarModeItem) => {
    const step = arrowStep(event);
    if (step && item.can.move) {
      event.preventDefault();
      event.stopPropagation();
      decideStep(view.days, item, 'item', step)
        .then((outcome) => drop(item, outcome))
        .catch((reason) => notify.error(refusalMessage(reason)));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      open(item);
    } else if (item.can.menu && isMenuKey(event)) {
      event.preventDefault();
      const rect = (event.currentTarget as HTMLElement).getBoundingClientRect();
      onMenu(item, { x: rect.left + 8, y: rect.top + 8 });
    }
  };

  const contextMenu = (item: CalendarModeItem) => (event: MouseEvent) => {
    event.preventDefault();
    if (item.can.menu) onMenu(item, { x: event.clientX, y: event.clientY });
  };

  return (
    <GridFrame
      days={view.days}
      className="calendar-grid calendar-mode-grid"
      testId="calendar-mode-grid"
      scroller={scroller}
      columns={columns}
      above={
        <>
          {view.allDay.length > 0 && <AllDayBands bands={view.allDay} days={view.days.length} onOpen={open} onMenu={(band, at) => band.can.menu && onMenu(band, at)} />}
          {view.empty && (
            <p class="calendar-mode-empty" data-testid="calendar-mode-empty">
              {view.empty}
            </p>
          )}
        </>
      }
    >
      {view.days.map((day, index) => {
        const label = formatDate(day.date, { weekday: 'long', day: 'numeric', month: 'long' });
        return (
          <DayColumn
            key={day.date}
            date={day.date}
            label={creates ? t('calendar.modes.dayColumnCreate', { day: label, time: formatMinute(cursor) }) : label}
            cursor={creates ? cursor : null}
            onPointerDown={(event) => creates && begin(event, 'create', 'item', null)}
            onPointerMove={move}
            onPointerUp={(event) => void end(event, null)}
            onKeyDown={(event) => void columnKeys(event, day.date)}
          >
            {view.background
              .filter((entry) => entry.day === index)
              .map((entry) => (
                <div
                  key={`${entry.entryId ?? 'live'}:${entry.day}`}
                  class="calendar-background-item"
                  aria-hidden="true"
                  data-testid="calendar-background-entry"
                  style={{ ...placement(entry), '--hue': String(entry.hue) }}
                >
                  {entry.projectName}
                </div>
              ))}
            {view.items
              .filter((item) => item.day === index)
              .map((item) => (
                <ItemBox
                  key={itemKey(item)}
                  item={item}
                  dragging={dragging(item)}
                  onPointerDown={(event, action) => {
                    if (!item.can.move) {
                      event.stopPropagation();
                      return;
                    }
                    begin(event, action, 'item', item);
                  }}
                  onPointerMove={move}
                  onPointerUp={(event) => void end(event, item)}
                  onKeyDown={(event) => itemKeys(event, item)}
                  onDoubleClick={() => open(item)}
                  onContextMenu={contextMenu(item)}
                />
              ))}
          </DayColumn>
        );
      })}
      {preview && preview.outcome.started && <Ghost view={view} outcome={preview.outcome} />}
    </GridFrame>
  );
}

interface ItemBoxProps extends BoxHandlers {
  item: CalendarModeItem;
  dragging: boolean;
}

function ItemBox({ item, dragging, ...handlers }: ItemBoxProps) {
  const classes = ['calendar-item'];
  if (item.state) classes.push(`calendar-item-${item.state}`);
  if (item.readOnly) classes.push('calendar-item-readonly');
  if (dragging) classes.push('calendar-dragging');
  return (
    <GridBox
      segment={item}
      classes={classes}
      hue={item.hue}
      title={t('calendar.modes.itemHelp')}
      ariaLabel={itemTitle(item)}
      testId="calendar-item"
      data={{ 'item-id': item.itemId }}
      resizable={item.can.move}
      heading={
        <>
          {item.icon && <Icon name={item.icon} />} {item.title}
        </>
      }
      time={`${formatMinute(item.startMinute)}–${formatMinute(item.endMinute)}`}
      note={item.subtitle}
      {...handlers}
    />
  );
}
