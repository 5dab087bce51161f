import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { invoke, type TimesheetFilter, type TimesheetFilterView, type TimesheetRow, type TimesheetRows } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { Modal } from '../components/Modal';
import { SelectField, SwitchField, TextField } from '../components/fields';
import { formatClock, formatDay, formatDuration } from '../format/format';
import { t } from '../i18n/i18n';
import { saveTextFile } from '../services/download';
import { guard } from '../services/guard';
import { notify } from '../services/notices';
import { useView } from '../services/views';
import { openCalendar } from '../services/app-state';
import { EntryDialog } from '../entries/EntryDialog';
import { confirmEntryDelete } from '../entries/confirm-delete';
import { rowWindow, spacers, type RowWindow } from '../entries/row-window';
import { toggled } from '../entries/selection';
import { EntryTagSlot } from '../entries/EntryTagSlot';
import { pluginContributions } from '../plugins/state';
import { BatchBar } from './BatchBar';

const filterKeys = ['projects', 'customers', 'activities', 'activityScope', 'settings'] as const;
// `plugins`: the global tag filter narrows the rows.
const rowKeys = ['entries', 'projects', 'customers', 'activities', 'activeTimer', 'invoices', 'activityScope', 'plugins'] as const;
/** Every row has this height (the note stays on one line); measured once the first row is drawn. */
const ROW_HEIGHT = 37;

/** The filter the page sends; the core answers with the one that applies. */
type FilterInput = Partial<TimesheetFilter>;

/**
 * "Timesheet": every entry of the workspace, filtered and searched, in a list that holds only the
 * rows around the scrolled view; a selection for batch changes and the CSV export of everything the
 * filters let through. The core finds the rows on a worker and keeps them for the pages that follow.
 */
export function TimesheetDialog({ onClose }: { onClose: () => void }) {
  const [filter, setFilter] = useState<FilterInput>({});
  const [batchProjectId, setBatchProjectId] = useState('');
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [anchor, setAnchor] = useState<string | null>(null);
  const [editing, setEditing] = useState<string | null>(null);
  const [exporting, setExporting] = useState(false);
  const [rowRange, setRowRange] = useState<RowWindow>(() => rowWindow(0, 800, ROW_HEIGHT));
  const [rowHeight, setRowHeight] = useState(ROW_HEIGHT);
  const scroller = useRef<HTMLDivElement>(null);
  // The filter bar does not depend on the search text (the box shows what was typed): typing asks
  // for rows only.
  const view = useView('query.timesheetFilter', { filter: { ...filter, search: undefined }, batchProjectId }, filterKeys).data;
  const rows = useView('query.timesheet', { filter, ...rowRange }, rowKeys).data;

  const follow = () => {
    const box = scroller.current;
    if (!box) return;
    const next = rowWindow(box.scrollTop, box.clientHeight, rowHeight);
    if (next.offset !== rowRange.offset || next.limit !== rowRange.limit) setRowRange(next);
  };
  useLayoutEffect(() => {
    const drawn = scroller.current?.querySelector<HTMLElement>('[data-testid="timesheet-row"]')?.offsetHeight;
    if (drawn && drawn !== rowHeight) setRowHeight(drawn);
    follow();
  });

  const clearSelection = () => {
    setSelected(new Set());
    setAnchor(null);
  };
  // Any filter change starts the selection and the list over. The core answers with the filter that
  // applies (a vanished choice reads as all); the typed fields show what was typed, so a keystroke
  // never waits for an answer.
  const change = (changes: FilterInput) => {
    setFilter({ ...filter, ...changes });
    if (scroller.current) scroller.current.scrollTop = 0;
    clearSelection();
  };
  const reset = () => view && change(view.reset);

  if (!view) return null;

  const click = async (row: TimesheetRow, range: boolean) => {
    if (!row.selectable) {
      if (row.reasons.edit) notify.info(t(row.reasons.edit));
      return;
    }
    if (range && anchor !== null) {
      // The rows between may not be loaded: the core names them.
      const answer = await guard(() => invoke('query.timesheetSelectable', { filter, anchorId: anchor, entryId: row.entryId }));
      if (answer.ok) setSelected((current) => new Set([...current, ...answer.value.entryIds]));
      return;
    }
    setSelected(toggled(selected, row.entryId));
    setAnchor(row.entryId);
  };

  const selectAllVisible = async () => {
    const answer = await guard(() => invoke('query.timesheetSelectable', { filter }));
    if (!answer.ok) return;
    const ids = answer.value.entryIds;
    const all = ids.length > 0 && ids.every((id) => selected.has(id));
    setSelected(all ? new Set() : new Set(ids));
  };

  const exportCsv = async () => {
    setExporting(true);
    try {
      const csv = await invoke('query.timesheetCsv', { filter });
      saveTextFile(csv.fileName, csv.text, 'text/csv;charset=utf-8');
    } catch {
      // The export fails quietly: there is nothing the user could do about it here.
    } finally {
      setExporting(false);
    }
  };

  return (
    <Modal labelledBy="timesheet-title" onEscape={onClose} class="timesheet" testId="timesheet-dialog" initialFocus="#timesheet-search">
      <div class="timesheet-head">
        <h2 id="timesheet-title">{t('timesheet.title')}</h2>
        <button type="button" class="button" data-testid="timesheet-export" aria-busy={exporting} disabled={exporting} onClick={exportCsv}>
          <Icon name={exporting ? 'spinner-gap' : 'file-csv'} />
          <span>{t('timesheet.exportCsv')}</span>
        </button>
        <button type="button" class="icon-button" aria-label={t('common.close')} data-testid="timesheet-close" onClick={onClose}>
          <Icon name="x" />
        </button>
      </div>
      <Filters view={view} typed={filter} onChange={change} onReset={reset} />
      <div class="timesheet-figures" data-testid="timesheet-figures" aria-busy={rows === null}>
        <span>
          {t('timesheet.figures.entries')}: <strong data-testid="timesheet-count">{rows?.total ?? '…'}</strong>
        </span>
        <span>
          {t('timesheet.figures.filteredTime')}: <strong data-testid="timesheet-time">{rows ? formatDuration(rows.totalMs) : '…'}</strong>
        </span>
        <button type="button" class="button button-ghost" data-testid="timesheet-select-all" onClick={selectAllVisible}>
          {t('timesheet.selectAllVisible')}
        </button>
      </div>
      {selected.size > 0 && (
        <BatchBar
          view={view}
          entryIds={[...selected]}
          projectId={batchProjectId}
          onProject={setBatchProjectId}
          onDone={() => {
            setBatchProjectId('');
            clearSelection();
          }}
        />
      )}
      <div class="timesheet-table-wrap" ref={scroller} onScroll={follow}>
        {rows && rows.empty !== null ? (
          <p class="hint" data-testid="timesheet-empty">
            {rows.empty}
          </p>
        ) : (
          rows && (
            <Table
              rows={rows}
              rowHeight={rowHeight}
              selected={selected}
              onClick={click}
              onEdit={setEditing}
              onClose={onClose}
              confirmDelete={view.confirmDelete}
            />
          )
        )}
      </div>
      {editing && <EntryDialog entryId={editing} onClose={() => setEditing(null)} />}
    </Modal>
  );
}

interface FiltersProps {
  view: TimesheetFilterView;
  typed: FilterInput;
  onChange: (changes: FilterInput) => void;
  onReset: () => void;
}

function Filters({ view, typed, onChange, onReset }: FiltersProps) {
  const { filter, choices } = view;
  return (
    <div class="timesheet-filters" role="group" aria-label={t('timesheet.filter.period')}>
      <SelectField id="timesheet-period" label={t('timesheet.filter.period')} value={filter.period} options={choices.periods as { value: TimesheetFilter['period']; label: string }[]} onChange={(period) => onChange({ period })} />
      {filter.period === 'custom' && (
        <>
          <TextField id="timesheet-from" type="date" label={t('timesheet.filter.from')} value={typed.from ?? filter.from ?? ''} onInput={(from) => onChange({ from })} />
          <TextField id="timesheet-to" type="date" label={t('timesheet.filter.to')} value={typed.to ?? filter.to ?? ''} onInput={(to) => onChange({ to })} />
        </>
      )}
      <SelectField id="timesheet-customer" label={t('timesheet.filter.customer')} value={filter.customerId} options={choices.customers} onChange={(customerId) => onChange({ customerId })} />
      <SelectField id="timesheet-project" label={t('timesheet.filter.project')} value={filter.projectId} options={choices.projects} onChange={(projectId) => onChange({ projectId })} />
      <SelectField id="timesheet-activity" label={t('timesheet.filter.activity')} value={filter.activityId} options={choices.activities} onChange={(activityId) => onChange({ activityId })} />
      <SelectField id="timesheet-status" label={t('timesheet.filter.status')} value={filter.status} options={choices.statuses as { value: TimesheetFilter['status']; label: string }[]} onChange={(status) => onChange({ status })} />
      <SwitchField id="timesheet-open-only" label={t('timesheet.filter.openOnly')} checked={filter.status === 'open'} onChange={(on) => onChange({ status: on ? 'open' : 'all' })} />
      <TextField id="timesheet-search" label={t('timesheet.filter.search')} placeholder={t('timesheet.filter.searchPlaceholder')} value={typed.search ?? filter.search} onInput={(search) => onChange({ search })} />
      <button type="button" class="button button-ghost" data-testid="timesheet-reset" onClick={onReset}>
        {t('timesheet.filter.reset')}
      </button>
    </div>
  );
}

interface TableProps {
  rows: TimesheetRows;
  rowHeight: number;
  selected: ReadonlySet<string>;
  onClick: (row: TimesheetRow, range: boolean) => void;
  onEdit: (entryId: string) => void;
  onClose: () => void;
  confirmDelete: boolean;
}

function Table({ rows, rowHeight, selected, onClick, onEdit, onClose, confirmDelete }: TableProps) {
  const tagging = pluginContributions.value?.entryTagging !== undefined;
  const tags = useView('query.entryTagSlots', { entryIds: rows.rows.map((row) => row.entryId) }, ['plugins', 'entries'], tagging).data;
  const refused = (reason: string | undefined) => reason && notify.error(t(reason));
  const goToProject = async (row: TimesheetRow) => {
    const result = await guard(() => invoke('core.selectProject', { projectId: row.projectId }));
    if (result.ok) onClose();
  };
  const restart = async (row: TimesheetRow) => {
    if (!row.can.restart) return refused(row.reasons.restart);
    const result = await guard(() => invoke('core.restartEntry', { entryId: row.entryId }), { success: 'timer.restarted' });
    if (result.ok) onClose();
  };
  const remove = async (row: TimesheetRow) => {
    if (!row.can.delete) return refused(row.reasons.delete);
    if (confirmDelete && !(await confirmEntryDelete())) return;
    await guard(() => invoke('core.deleteEntry', { entryId: row.entryId }), { success: 'entries.deleted' });
  };
  const space = spacers(rows.offset, rows.rows.length, rows.total, rowHeight);

  return (
    <table class="timesheet-table" data-testid="timesheet-table" aria-rowcount={rows.total + 1}>
      <thead>
        <tr aria-rowindex={1}>
          <th scope="col">
            <span class="visually-hidden">{t('timesheet.selectRow')}</span>
          </th>
          <th scope="col">{t('timesheet.column.date')}</th>
          <th scope="col">{t('timesheet.column.duration')}</th>
          <th scope="col">{t('timesheet.column.project')}</th>
          <th scope="col">{t('timesheet.column.activity')}</th>
          <th scope="col">{t('timesheet.column.note')}</th>
          <th scope="col">{t('timesheet.column.actions')}</th>
        </tr>
      </thead>
      <tbody>
        {space.above > 0 && <Spacer height={space.above} />}
        {rows.rows.map((row, index) => {
          const isSelected = selected.has(row.entryId);
          return (
            <tr
              key={row.entryId}
              aria-rowindex={rows.offset + index + 2}
              class={`timesheet-row${isSelected ? ' timesheet-row-selected' : ''}${row.invoiced ? ' timesheet-row-locked' : ''}`}
              data-testid="timesheet-row"
              data-entry-id={row.entryId}
              aria-selected={row.selectable ? isSelected : undefined}
              onClick={(event) => onClick(row, event.shiftKey)}
            >
              <td>
                <input
                  type="checkbox"
                  aria-label={t('timesheet.selectRow')}
                  checked={isSelected}
                  disabled={!row.selectable}
                  data-testid="timesheet-row-select"
                  onClick={(event) => {
                    event.stopPropagation();
                    onClick(row, event.shiftKey);
                  }}
                />
              </td>
              <td>
                <span class="entry-day">{formatDay(row.startTime)}</span> <span class="entry-times">{formatClock(row.startTime)}</span>
              </td>
              <td data-testid="timesheet-duration">{formatDuration(row.durationMs)}</td>
              <td>
                {row.customerName && <span class="timesheet-customer">{row.customerName} · </span>}
                {row.projectName}
              </td>
              <td data-testid="timesheet-row-activity">{row.activityName}</td>
              <td class="timesheet-note" data-testid="timesheet-note" title={row.note}>
                {row.note}
                {row.invoiced && (
                  <span class="badge" title={t('timesheet.invoicedLocked')}>
                    {t('timesheet.invoiced')}
                  </span>
                )}
              </td>
              <td onClick={(event) => event.stopPropagation()}>
                <div class="entry-actions" role="group" aria-label={t('timesheet.column.actions')}>
                  {tagging && tags && (
                    <EntryTagSlot
                      entryIds={[row.entryId]}
                      look={tags.entries.find((slot) => slot.entryId === row.entryId)}
                      disabled={!tags.tagging.writable}
                      testId="timesheet-tags"
                    />
                  )}
                  <ActionButton label={t('timesheet.action.goToProject')} icon="folder-open" testId="timesheet-go-to-project" onClick={() => goToProject(row)} />
                  <ActionButton label={t('calendar.open')} icon="calendar-dots" testId="timesheet-calendar" onClick={() => openCalendar([row.entryId])} />
                  <ActionButton label={t('timesheet.action.restart')} icon="arrow-clockwise" testId="timesheet-restart" reason={row.reasons.restart} onClick={() => restart(row)} />
                  <ActionButton label={t('timesheet.action.edit')} icon="pencil-simple" testId="timesheet-edit" reason={row.reasons.edit} onClick={() => (row.can.edit ? onEdit(row.entryId) : refused(row.reasons.edit))} />
                  <ActionButton label={t('timesheet.action.delete')} icon="trash" testId="timesheet-delete" reason={row.reasons.delete} onClick={() => remove(row)} />
                </div>
              </td>
            </tr>
          );
        })}
        {space.below > 0 && <Spacer height={space.below} />}
      </tbody>
    </table>
  );
}

/** Stands for rows that are not loaded, so the scroll bar tells the whole list's length. */
function Spacer({ height }: { height: number }) {
  return (
    <tr class="timesheet-spacer" aria-hidden="true">
      <td colSpan={7} style={{ height: `${height}px` }} />
    </tr>
  );
}

/** A row action; a refused one stays operable and says why when pressed (its tooltip says it before). */
function ActionButton(props: { label: string; icon: string; testId: string; reason?: string; onClick: () => void }) {
  return (
    <button
      type="button"
      class="icon-button"
      aria-label={props.label}
      title={props.reason ? t(props.reason) : props.label}
      aria-disabled={props.reason !== undefined}
      data-testid={props.testId}
      onClick={props.onClick}
    >
      <Icon name={props.icon} />
    </button>
  );
}
