import { useState } from 'preact/hooks';
import { invoke, type TimesheetFilter, type TimesheetRow, type TimesheetView } from '../bridge/bridge';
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
import { toggled, withRange } from '../entries/selection';
import { BatchBar } from './BatchBar';

const viewKeys = ['entries', 'projects', 'customers', 'activities', 'activeTimer', 'invoices', 'activityScope', 'settings'] as const;
const PAGE = 50;

/** The filter the page sends; the core answers with the one that applies. */
type FilterInput = Partial<TimesheetFilter>;

/**
 * "Timesheet": every entry of the workspace, filtered, searched and a page at a time, with a
 * selection for batch changes and the CSV export of everything the filters let through.
 */
export function TimesheetDialog({ onClose }: { onClose: () => void }) {
  const [filter, setFilter] = useState<FilterInput>({});
  const [limit, setLimit] = useState(PAGE);
  const [batchProjectId, setBatchProjectId] = useState('');
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [anchor, setAnchor] = useState<string | null>(null);
  const [editing, setEditing] = useState<string | null>(null);
  const [exporting, setExporting] = useState(false);
  const view = useView('query.timesheet', { filter, offset: 0, limit, batchProjectId }, viewKeys).data;

  const clearSelection = () => {
    setSelected(new Set());
    setAnchor(null);
  };
  // Any filter change starts the selection and the page over. The core answers with the filter that
  // applies (a vanished choice reads as all); the typed fields show what was typed, so a keystroke
  // never waits for an answer.
  const change = (changes: FilterInput) => {
    setFilter({ ...filter, ...changes });
    setLimit(PAGE);
    clearSelection();
  };
  const reset = () => view && change(view.reset);

  if (!view) return null;
  const rows = view.rows;

  const click = (row: TimesheetRow, range: boolean) => {
    if (!row.selectable) {
      if (row.reasons.edit) notify.info(t(row.reasons.edit));
      return;
    }
    if (range && anchor !== null) {
      const order = rows.map((candidate) => candidate.entryId);
      const selectable = new Set(rows.filter((candidate) => candidate.selectable).map((candidate) => candidate.entryId));
      setSelected(withRange(selected, order, (id) => selectable.has(id), anchor, row.entryId));
      return;
    }
    setSelected(toggled(selected, row.entryId));
    setAnchor(row.entryId);
  };

  const selectAllVisible = async () => {
    const answer = await guard(() => invoke('query.timesheetSelectable', { filter: view.filter }));
    if (!answer.ok) return;
    const ids = answer.value.entryIds;
    const all = ids.length > 0 && ids.every((id) => selected.has(id));
    setSelected(all ? new Set() : new Set(ids));
  };

  const exportCsv = async () => {
    setExporting(true);
    try {
      const csv = await invoke('query.timesheetCsv', { filter: view.filter });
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
      <div class="timesheet-figures" data-testid="timesheet-figures">
        <span>
          {t('timesheet.figures.entries')}: <strong data-testid="timesheet-count">{view.total}</strong>
        </span>
        <span>
          {t('timesheet.figures.filteredTime')}: <strong data-testid="timesheet-time">{formatDuration(view.totalMs)}</strong>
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
      <div class="timesheet-table-wrap">
        {view.empty !== null ? (
          <p class="hint" data-testid="timesheet-empty">
            {view.empty}
          </p>
        ) : (
          <Table
            rows={rows}
            selected={selected}
            onClick={click}
            onEdit={setEditing}
            onClose={onClose}
            confirmDelete={view.confirmDelete}
          />
        )}
        {view.total > rows.length && (
          <button type="button" class="button button-ghost" data-testid="timesheet-show-more" onClick={() => setLimit(rows.length + PAGE)}>
            {t('timesheet.showMore')}
          </button>
        )}
      </div>
      {editing && <EntryDialog entryId={editing} onClose={() => setEditing(null)} />}
    </Modal>
  );
}

interface FiltersProps {
  view: TimesheetView;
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
  rows: TimesheetRow[];
  selected: ReadonlySet<string>;
  onClick: (row: TimesheetRow, range: boolean) => void;
  onEdit: (entryId: string) => void;
  onClose: () => void;
  confirmDelete: boolean;
}

function Table({ rows, selected, onClick, onEdit, onClose, confirmDelete }: TableProps) {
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

  return (
    <table class="timesheet-table" data-testid="timesheet-table">
      <thead>
        <tr>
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
        {rows.map((row) => {
          const isSelected = selected.has(row.entryId);
          return (
            <tr
              key={row.entryId}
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
              <td class="timesheet-note" data-testid="timesheet-note">
                {row.note}
                {row.invoiced && (
                  <span class="badge" title={t('timesheet.invoicedLocked')}>
                    {t('timesheet.invoiced')}
                  </span>
                )}
              </td>
              <td onClick={(event) => event.stopPropagation()}>
                <div class="entry-actions" role="group" aria-label={t('timesheet.column.actions')}>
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
      </tbody>
    </table>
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
