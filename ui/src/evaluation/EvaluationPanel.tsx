import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { EntryTagSlot } from '../entries/EntryTagSlot';
import { pluginContributions } from '../plugins/state';
import { invoke, on, type EvaluationPanel as Panel, type EvaluationRow } from '../bridge/bridge';
import { SelectField, SwitchField } from '../components/fields';
import { Icon } from '../components/Icon';
import { EntryDialog } from '../entries/EntryDialog';
import { confirmEntryDelete, deleteSelectedEntries } from '../entries/confirm-delete';
import { formatClock, formatDay, formatDuration, formatElapsed } from '../format/format';
import { t } from '../i18n/i18n';
import { openDialog } from '../services/confirm';
import { guard, refusalMessage } from '../services/guard';
import { notify } from '../services/notices';
import { useView } from '../services/views';
import { openCalendar } from '../services/app-state';
import { useRunningTime } from '../timer/elapsed';
import { spacers, usePageWindow } from '../entries/row-window';
import { BAND_THRESHOLD_PX, CLEAR_GRACE_MS, bandBetween, toggled, touches, type Band } from '../entries/selection';
import { entrySelectionResets, invoiceScope } from '../invoices/state';

export type EvaluationFilters = Panel['filters'];
type Filters = EvaluationFilters;
type Period = Filters['period'];

// `plugins`: the global tag filter narrows the rows.
const panelKeys = ['entries', 'selectedProjectId', 'activeTimer', 'activities', 'settings', 'projects', 'plugins'] as const;
export const defaultEvaluationFilters: Filters = { period: 'all', activityId: 'all', openOnly: false };
const periods: readonly Period[] = ['today', 'week', 'month', 'all'];
const periodLabel: Record<Period, string> = {
  today: 'evaluation.periodToday',
  week: 'evaluation.periodWeek',
  month: 'evaluation.periodMonth',
  all: 'evaluation.periodAll',
};
/** How long a deleted row shows as leaving before it goes. */
export const REMOVE_MARK_MS = 720;
/** From this width the rows show their start and end times. */
const WIDE_PX = 560;
/** Two columns need room for two of this width and the gap between them. */
const COLUMN_PX = 620;
const COLUMN_GAP_PX = 16;
/** From one row's top to the next one's until a row is drawn and measured (rows keep one height). */
const ROW_PITCH_PX = 50;
const ROW_GAP_PX = 4;

const rowKey = (row: EvaluationRow) => row.entryId ?? 'live';
const isEditingField = (target: EventTarget | null) => {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  return target instanceof HTMLInputElement && target.type !== 'checkbox' && target.type !== 'radio';
};
const inControl = (target: EventTarget | null) => target instanceof Element && target.closest('button, input, select, a') !== null;

/** The panel's width, followed as it changes. */
function useWidth(element: HTMLElement | null): number {
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    if (!element) return;
    setWidth(element.clientWidth);
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setWidth(element.clientWidth));
    observer.observe(element);
    return () => observer.disconnect();
  }, [element]);
  return width;
}

/**
 * One of a row's actions. A refused action stays operable, so pressing it says why (the tooltip says
 * it beforehand).
 */
function RowAction(props: { name: 'edit' | 'restart' | 'delete'; icon: string; allowed: boolean; reason?: string; onClick: () => void }) {
  const label = t(`evaluation.${props.name}`);
  return (
    <button
      type="button"
      class="icon-button"
      aria-label={label}
      title={props.reason ? t(props.reason) : label}
      aria-disabled={!props.allowed}
      data-testid={`entry-${props.name}`}
      onClick={props.onClick}
    >
      <Icon name={props.icon} />
    </button>
  );
}

/**
 * Whether the selection may be invoiced, as the core decides it for every selected entry, also those
 * scrolled out of the loaded rows; asked again when entries change. The ids go over once per
 * selection, not with every drawing of the panel.
 */
function useSelectionInvoiceable(selected: Set<string>): boolean {
  const [canInvoice, setCanInvoice] = useState(false);
  useEffect(() => {
    if (selected.size === 0) return setCanInvoice(false);
    let current = true;
    const entryIds = [...selected];
    const ask = () =>
      void invoke('query.evaluationSelection', { entryIds }).then(
        (answer) => current && setCanInvoice(answer.canInvoice),
        (reason) => current && notify.error(refusalMessage(reason)),
      );
    ask();
    const off = on('changed', ({ keys }) => {
      if (keys.includes('entries') || keys.includes('selectedProjectId')) ask();
    });
    return () => {
      current = false;
      off();
    };
  }, [selected]);
  return canInvoice;
}

/** Opens the calendar at the entry's week with the entry lit up. */
function CalendarJump({ entryId }: { entryId: string }) {
  return (
    <button type="button" class="icon-button" aria-label={t('calendar.open')} title={t('calendar.open')} data-testid="entry-calendar" onClick={() => openCalendar([entryId])}>
      <Icon name="calendar-dots" />
    </button>
  );
}

/**
 * The selected project's entries with filters, sums and the running timer on top; rows are selected
 * with the pointer (Ctrl/Cmd toggles, Shift adds a range, a drag draws a band) or from the keyboard
 * (each selectable row's box: Space toggles, Shift+Space adds the range), and Delete removes the
 * selection after asking. The page holds only the rows around the scrolled view; the core names the
 * rows of a range. The project's change starts the selection and the list afresh (the main view keys
 * the panel); the filters belong to the main view and stay, the core judging the activity filter
 * against the new project.
 */
export function EvaluationPanel({ filters, onFilters: setFilters }: { filters: Filters; onFilters: (filters: Filters) => void }) {
  const changed = Object.keys(defaultEvaluationFilters).some((key) => filters[key as keyof Filters] !== defaultEvaluationFilters[key as keyof Filters]);
  const filterArgs = changed ? { filters } : {};
  const [list, setList] = useState<HTMLDivElement | null>(null);
  const [pitch, setPitch] = useState(ROW_PITCH_PX);
  const shown = usePageWindow(list, pitch);
  const view = useView('query.evaluationPanel', { ...filterArgs, ...shown }, panelKeys).data;
  const tagging = pluginContributions.value?.entryTagging !== undefined;
  const rowIds = (view?.rows ?? []).flatMap((row) => (row.entryId ? [row.entryId] : []));
  const tags = useView('query.entryTagSlots', { entryIds: rowIds }, ['plugins', 'entries'], tagging && rowIds.length > 0).data;
  const [editing, setEditing] = useState<string | null>(null);
  const [removing, setRemoving] = useState<string | null>(null);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const anchor = useRef<string | null>(null);
  const clearedAt = useRef(-Infinity);
  const rangeKey = useRef(false);
  const [band, setBand] = useState<Band | null>(null);
  const drag = useRef<{ start: { x: number; y: number }; base: Set<string>; moved: boolean } | null>(null);
  const suppressClick = useRef(false);
  const [section, setSection] = useState<HTMLElement | null>(null);
  const width = useWidth(section);
  // In two columns the second one holds the rows from the larger first half on, scrolled alike.
  const twoColumns = !!view?.twoColumns && width >= 2 * COLUMN_PX + COLUMN_GAP_PX;
  const firstColumnRows = view ? (twoColumns ? Math.ceil(view.rowCount / 2) : view.rowCount) : 0;
  const second = useView(
    'query.evaluationPanel',
    { ...filterArgs, offset: firstColumnRows + shown.offset, limit: shown.limit },
    panelKeys,
    twoColumns,
  ).data;
  useLayoutEffect(() => {
    const height = list?.querySelector<HTMLElement>('[data-row-key]')?.offsetHeight;
    if (height && height + ROW_GAP_PX !== pitch) setPitch(height + ROW_GAP_PX);
  });

  const running = useRunningTime(view?.now ?? null, view?.summary.timerStartedAt ?? null);

  // A filter the core no longer offers falls back: take over the filters in force.
  useEffect(() => {
    if (view && view.filters.activityId !== filters.activityId) setFilters({ ...filters, activityId: view.filters.activityId });
  }, [view]);

  // A drawn row that may no longer be selected leaves the selection.
  const rows = [...(view?.rows ?? []), ...(twoColumns ? (second?.rows ?? []) : [])];
  const selectable = new Set(rows.filter((row) => row.selectable).map(rowKey));
  const unselectable = new Set(rows.filter((row) => !row.selectable).map(rowKey));
  useEffect(() => {
    if ([...selected].some((id) => unselectable.has(id))) setSelected(new Set([...selected].filter((id) => !unselectable.has(id))));
  }, [view, second]);

  // More than one selected row cancels an open edit.
  useEffect(() => {
    if (selected.size > 1) setEditing(null);
  }, [selected.size > 1]);

  const clearSelection = () => {
    setSelected(new Set());
    anchor.current = null;
    clearedAt.current = Date.now();
  };

  const refused = (reason: string | undefined) => {
    if (reason) notify.error(t(reason));
  };
  const edit = (row: EvaluationRow) => {
    if (row.live || row.entryId === null) return;
    if (row.can.edit) setEditing(row.entryId);
    else refused(row.reasons.edit);
  };
  const restart = (row: EvaluationRow) => {
    if (!row.can.restart || row.entryId === null) return refused(row.reasons.restart);
    void guard(() => invoke('core.restartEntry', { entryId: row.entryId! }), { success: 'timer.restarted' });
  };
  const remove = async (row: EvaluationRow) => {
    if (!row.can.delete || row.entryId === null) return refused(row.reasons.delete);
    if (view?.confirmDelete && !(await confirmEntryDelete())) return;
    setRemoving(row.entryId);
    await new Promise((done) => setTimeout(done, REMOVE_MARK_MS));
    await guard(() => invoke('core.deleteEntry', { entryId: row.entryId! }), { success: 'entries.deleted' });
    setRemoving(null);
  };
  // Discarding the invoice draft or making an invoice clears the selection.
  const resets = entrySelectionResets.value;
  const seenResets = useRef(resets);
  useEffect(() => {
    if (resets === seenResets.current) return;
    seenResets.current = resets;
    clearSelection();
  }, [resets]);
  const canInvoice = useSelectionInvoiceable(selected);
  const removeSelected = async () => {
    if (await deleteSelectedEntries([...selected])) clearSelection();
  };

  // Escape clears the selection and Delete removes it, unless a dialog is open or a field is typed in.
  const keys = useRef({ clearSelection, removeSelected, count: 0 });
  keys.current = { clearSelection, removeSelected, count: selected.size };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (keys.current.count === 0 || event.defaultPrevented || openDialog.value) return;
      if (document.querySelector('[aria-modal="true"]') || isEditingField(event.target)) return;
      if (event.key === 'Escape') {
        event.preventDefault();
        keys.current.clearSelection();
      } else if (event.key === 'Delete') {
        event.preventDefault();
        void keys.current.removeSelected();
      }
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);

  /** Toggles a row, or adds the range from the anchor; the rows between may not be loaded, so the core names them. */
  const pick = (id: string, range: boolean) => {
    if (!selectable.has(id)) return;
    if (range && anchor.current !== null) {
      void guard(() => invoke('query.evaluationRange', { ...filterArgs, anchorId: anchor.current!, entryId: id })).then((answer) => {
        if (answer.ok) setSelected((current) => new Set([...current, ...answer.value.entryIds]));
      });
      return;
    }
    anchor.current = id;
    setSelected(toggled(selected, id));
  };

  const onRowClick = (row: EvaluationRow, event: MouseEvent) => {
    if (suppressClick.current) {
      suppressClick.current = false;
      return;
    }
    if (inControl(event.target)) return;
    const id = rowKey(row);
    if (event.ctrlKey || event.metaKey) return pick(id, false);
    if (event.shiftKey) return pick(id, true);
    if (selected.size > 1) return clearSelection();
    if (Date.now() - clearedAt.current >= CLEAR_GRACE_MS) edit(row);
  };

  const onPointerDown = (event: PointerEvent) => {
    if (event.button !== 0 || inControl(event.target)) return;
    const additive = event.ctrlKey || event.metaKey;
    drag.current = { start: { x: event.clientX, y: event.clientY }, base: additive ? new Set(selected) : new Set(), moved: false };
  };
  const onPointerMove = (event: PointerEvent) => {
    const current = drag.current;
    if (!current || !list) return;
    const at = { x: event.clientX, y: event.clientY };
    if (!current.moved && Math.hypot(at.x - current.start.x, at.y - current.start.y) < BAND_THRESHOLD_PX) return;
    if (!current.moved) {
      current.moved = true;
      list.setPointerCapture?.(event.pointerId);
    }
    const next = bandBetween(current.start, at);
    setBand(next);
    const chosen = new Set(current.base);
    for (const element of list.querySelectorAll<HTMLElement>('[data-row-key]')) {
      const key = element.dataset.rowKey!;
      const box = element.getBoundingClientRect();
      if (selectable.has(key) && touches(next, box)) chosen.add(key);
    }
    setSelected(chosen);
  };
  const onPointerUp = () => {
    // The click that ends a band is no click on a row; whatever it lands on, it is the last one swallowed.
    if (drag.current?.moved) {
      suppressClick.current = true;
      setTimeout(() => (suppressClick.current = false), 0);
    }
    drag.current = null;
    setBand(null);
  };

  if (!view) return null;
  const resetFilters = () => setFilters(defaultEvaluationFilters);
  // Another filter makes another list: the selection starts over.
  const setFilter = (change: Partial<Filters>) => {
    setFilters({ ...filters, ...change });
    clearSelection();
  };
  const runningMs = running ?? 0;
  const filteredMs = view.summary.filteredMs + (view.summary.filteredCountsTimer ? runningMs : 0);
  const totalMs = view.summary.projectTotalMs + runningMs;
  const wide = width >= WIDE_PX;
  // Each column: its rows on hand, where they start among its rows, and how many it has.
  const columns = [{ rows: view.rows, offset: view.offset, count: firstColumnRows }];
  if (twoColumns && second) {
    const secondRows = second.rows.filter((_, index) => second.offset + index >= firstColumnRows);
    columns.push({ rows: secondRows, offset: Math.max(0, second.offset - firstColumnRows), count: view.rowCount - firstColumnRows });
  }

  const renderRow = (row: EvaluationRow) => {
    const id = rowKey(row);
    const isSelected = selected.has(id);
    const classes = ['entry-row', row.live && 'entry-row-live', isSelected && 'entry-row-selected', !row.live && removing === row.entryId && 'entry-row-removing'];
    return (
      <li
        key={id}
        class={classes.filter(Boolean).join(' ')}
        data-testid={row.live ? 'entry-live' : 'entry-row'}
        data-entry-id={row.entryId ?? undefined}
        data-row-key={id}
        data-selected={isSelected ? 'true' : undefined}
        onClick={(event) => onRowClick(row, event)}
        onDblClick={(event) => !inControl(event.target) && selected.size <= 1 && edit(row)}
      >
        {row.selectable ? (
          <input
            type="checkbox"
            class="entry-select"
            aria-label={t('evaluation.selectEntry')}
            checked={isSelected}
            data-testid="entry-select"
            onKeyDown={(event) => {
              if (event.key === ' ') rangeKey.current = event.shiftKey;
            }}
            onClick={(event) => {
                // The box shows the selection, which a range may change otherwise than a toggle.
              event.currentTarget.checked = selected.has(id);
              pick(id, event.shiftKey || rangeKey.current);
              rangeKey.current = false;
            }}
          />
        ) : (
          <span class="entry-select-space" aria-hidden="true" />
        )}
        <div class="entry-when">
          <span class="entry-day">{formatDay(row.startTime)}</span>
          {wide && (
            <span class="entry-times" data-testid="entry-times">
              {formatClock(row.startTime)}–{row.live ? '' : formatClock(row.startTime + row.durationMs)}
            </span>
          )}
        </div>
        <span class="entry-duration" data-testid="entry-duration">
          {row.live ? formatElapsed(runningMs) : formatDuration(row.durationMs)}
        </span>
        <div class="entry-text">
          <span class="entry-activity">{row.activityName}</span>
          <span class={`entry-note${row.sameAsPrevious ? ' entry-note-same' : ''}`} data-testid="entry-note">
            {row.sameAsPrevious ? t('evaluation.sameAsPrevious') : row.note}
          </span>
        </div>
        <div class="entry-badges">
          {row.live && <span class="badge badge-live">{t('evaluation.running')}</span>}
          {row.invoiced && <span class="badge">{t('evaluation.invoiced')}</span>}
          {!row.billable && <span class="badge">{t('evaluation.notBillable')}</span>}
        </div>
        {!row.live && (
          <div class="entry-actions" role="group" aria-label={t('evaluation.actions')}>
            {tagging && tags && row.entryId && (
              <EntryTagSlot
                entryIds={[row.entryId]}
                look={tags.entries.find((slot) => slot.entryId === row.entryId)}
                disabled={!tags.tagging.writable}
                testId="entry-tags"
              />
            )}
            {row.can.calendar && row.entryId && <CalendarJump entryId={row.entryId} />}
            {row.can.restart && <RowAction name="restart" icon="arrow-clockwise" allowed onClick={() => restart(row)} />}
            <RowAction name="edit" icon="pencil-simple" allowed={row.can.edit} reason={row.reasons.edit} onClick={() => edit(row)} />
            <RowAction name="delete" icon="trash" allowed={row.can.delete} reason={row.reasons.delete} onClick={() => remove(row)} />
          </div>
        )}
      </li>
    );
  };

  return (
    <section class="card evaluation-panel" aria-labelledby="evaluation-heading" data-testid="evaluation-panel" ref={setSection}>
      <h2 id="evaluation-heading">{t('evaluation.title')}</h2>
      {view.projectId === null ? (
        <p class="hint" data-testid="evaluation-no-project">
          {t('evaluation.noProject')}
        </p>
      ) : (
        <>
          <div class="evaluation-filters" role="group" aria-label={t('evaluation.filters')}>
            <SelectField
              id="evaluation-period"
              label={t('evaluation.period')}
              value={filters.period}
              options={periods.map((period) => ({ value: period, label: t(periodLabel[period]) }))}
              onChange={(period) => setFilter({ period })}
            />
            <SelectField
              id="evaluation-activity"
              label={t('evaluation.activity')}
              value={view.filters.activityId}
              options={[
                { value: 'all', label: t('evaluation.allActivities') },
                { value: 'none', label: t('evaluation.noActivity') },
                ...view.activities.map((activity) => ({ value: activity.id, label: activity.label })),
              ]}
              onChange={(activityId) => setFilter({ activityId })}
            />
            <SwitchField id="evaluation-open-only" label={t('evaluation.openOnly')} checked={filters.openOnly} onChange={(openOnly) => setFilter({ openOnly })} />
          </div>
          <dl class="evaluation-summary" data-testid="evaluation-summary">
            <div>
              <dt>{t('evaluation.filteredTime')}</dt>
              <dd data-testid="evaluation-filtered">{formatDuration(filteredMs)}</dd>
            </div>
            <div>
              <dt>{t('evaluation.projectTotal')}</dt>
              <dd data-testid="evaluation-total">{formatDuration(totalMs)}</dd>
            </div>
            <div>
              <dt>{t('evaluation.entryCount')}</dt>
              <dd data-testid="evaluation-count">{view.summary.entryCount}</dd>
            </div>
          </dl>
          {selected.size > 0 && (
            <div class="selection-bar" role="group" aria-label={t('evaluation.selected', { count: selected.size })} data-testid="selection-bar">
              <span data-testid="selection-count">{t('evaluation.selected', { count: selected.size })}</span>
              <button
                type="button"
                class="button"
                data-testid="selection-invoice"
                disabled={!canInvoice}
                onClick={() => (invoiceScope.value = [...selected])}
              >
                {t('invoices.panel.invoiceSelected')}
              </button>
              <button type="button" class="button button-danger" data-testid="selection-delete" onClick={() => void removeSelected()}>
                {t('evaluation.deleteSelected')}
              </button>
              <button type="button" class="button" data-testid="selection-clear" onClick={clearSelection}>
                {t('evaluation.clearSelection')}
              </button>
            </div>
          )}
          {view.empty && (
            <div class="evaluation-empty" data-testid="evaluation-empty">
              <p class="hint">{t(view.empty.text)}</p>
              {view.empty.action === 'showAll' && (
                <button type="button" class="button" data-testid="evaluation-show-all" onClick={() => setFilter({ openOnly: false })}>
                  {t('evaluation.showAll')}
                </button>
              )}
              {view.empty.action === 'resetFilters' && (
                <button type="button" class="button" data-testid="evaluation-reset" onClick={resetFilters}>
                  {t('evaluation.resetFilters')}
                </button>
              )}
            </div>
          )}
          <div
            class={`evaluation-rows${twoColumns ? ' evaluation-rows-two' : ''}`}
            ref={setList}
            onPointerDown={onPointerDown}
            onPointerMove={onPointerMove}
            onPointerUp={onPointerUp}
            onPointerCancel={onPointerUp}
          >
            {view.rowCount > 0 &&
              columns.map((column, index) => {
                const space = spacers(column.offset, column.rows.length, column.count, pitch);
                return (
                  <ul key={index} class="entry-rows" aria-label={t('evaluation.rows')} style={{ paddingTop: `${space.above}px`, paddingBottom: `${space.below}px` }}>
                    {column.rows.map(renderRow)}
                  </ul>
                );
              })}
            {band && list && <BandOverlay band={band} within={list} />}
          </div>
        </>
      )}
      {editing && <EntryDialog entryId={editing} onClose={() => setEditing(null)} />}
    </section>
  );
}

/** The rubber band, drawn in the rows' own coordinates. */
function BandOverlay({ band, within }: { band: Band; within: HTMLElement }) {
  const origin = within.getBoundingClientRect();
  const style = {
    left: `${band.left - origin.left}px`,
    top: `${band.top - origin.top}px`,
    width: `${band.right - band.left}px`,
    height: `${band.bottom - band.top}px`,
  };
  return <div class="selection-band" style={style} data-testid="selection-band" aria-hidden="true" />;
}
