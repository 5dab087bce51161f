import { useState } from 'preact/hooks';
import { invoke, type EntryRow } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { formatClock, formatDay, formatDuration } from '../format/format';
import { t } from '../i18n/i18n';
import { confirm } from '../services/confirm';
import { guard } from '../services/guard';
import { notify } from '../services/notices';
import { useView } from '../services/views';
import { EntryDialog } from './EntryDialog';

const listKeys = ['entries', 'selectedProjectId', 'activeTimer', 'activities', 'settings'] as const;
/** How long a deleted row shows as leaving before it goes. */
export const REMOVE_MARK_MS = 720;

/**
 * One of a row's actions. A refused action stays operable, so pressing it says why (the tooltip says
 * it beforehand).
 */
function RowAction(props: { name: 'edit' | 'restart' | 'delete'; icon: string; allowed: boolean; reason?: string; onClick: () => void }) {
  const label = t(`entryList.${props.name}`);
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

/** Asks before one entry is deleted (where the settings want that asked). */
export function confirmEntryDelete(): Promise<boolean> {
  return confirm({
    title: t('entryList.deleteTitle'),
    message: t('entryList.deleteMessage'),
    confirmLabel: t('common.delete'),
    cancelLabel: t('common.cancel'),
    tone: 'danger',
    icon: 'trash',
  });
}

/**
 * The selected project's latest entries, a page at a time; each row edits, restarts or deletes its
 * entry as far as the core allows, and says why not otherwise.
 */
export function EntryList() {
  const [limit, setLimit] = useState<number | undefined>(undefined);
  const view = useView('query.entryList', limit === undefined ? {} : { limit }, listKeys).data;
  const [editing, setEditing] = useState<string | null>(null);
  const [removing, setRemoving] = useState<string | null>(null);
  if (!view) return null;

  const refused = (reason: string | undefined) => {
    if (reason) notify.error(t(reason));
  };

  const edit = (row: EntryRow) => (row.can.edit ? setEditing(row.entry.id) : refused(row.reasons.edit));

  const restart = (row: EntryRow) => {
    if (!row.can.restart) return refused(row.reasons.restart);
    void guard(() => invoke('core.restartEntry', { entryId: row.entry.id }), { success: 'timer.restarted' });
  };

  const remove = async (row: EntryRow) => {
    if (!row.can.delete) return refused(row.reasons.delete);
    if (view.confirmDelete && !(await confirmEntryDelete())) return;
    setRemoving(row.entry.id);
    await new Promise((done) => setTimeout(done, REMOVE_MARK_MS));
    await guard(() => invoke('core.deleteEntry', { entryId: row.entry.id }), { success: 'entries.deleted' });
    setRemoving(null);
  };

  const remaining = view.total - view.rows.length;
  return (
    <section class="card entry-list" aria-labelledby="entry-list-heading" data-testid="entry-list">
      <h2 id="entry-list-heading">{t('entryList.title')}</h2>
      {view.projectId === null && <p class="hint">{t('entryList.noProject')}</p>}
      {view.projectId !== null && view.rows.length === 0 && <p class="hint">{t('entryList.empty')}</p>}
      <ul class="entry-rows">
        {view.rows.map((row) => {
          const { entry } = row;
          return (
            <li
              key={entry.id}
              class={`entry-row${removing === entry.id ? ' entry-row-removing' : ''}`}
              data-testid="entry-row"
              data-entry-id={entry.id}
            >
              <div class="entry-when">
                <span class="entry-day">{formatDay(entry.startTime)}</span>
                <span class="entry-times">
                  {formatClock(entry.startTime)}–{formatClock(entry.startTime + entry.durationMs)}
                </span>
              </div>
              <span class="entry-duration" data-testid="entry-duration">
                {formatDuration(entry.durationMs)}
              </span>
              <div class="entry-text">
                {row.activityName && <span class="entry-activity">{row.activityName}</span>}
                <span class="entry-note" data-testid="entry-note">
                  {entry.note}
                </span>
              </div>
              <div class="entry-badges">
                {entry.invoiced && <span class="badge">{t('entryList.invoiced')}</span>}
                {!entry.billable && <span class="badge">{t('entryList.notBillable')}</span>}
              </div>
              <div class="entry-actions" role="group" aria-label={t('entryList.actions')}>
                <RowAction name="edit" icon="pencil-simple" allowed={row.can.edit} reason={row.reasons.edit} onClick={() => edit(row)} />
                <RowAction name="restart" icon="arrow-clockwise" allowed={row.can.restart} reason={row.reasons.restart} onClick={() => restart(row)} />
                <RowAction name="delete" icon="trash" allowed={row.can.delete} reason={row.reasons.delete} onClick={() => remove(row)} />
              </div>
            </li>
          );
        })}
      </ul>
      {remaining > 0 && (
        <button
          type="button"
          class="button button-ghost"
          data-testid="entries-show-more"
          onClick={() => setLimit(view.rows.length + view.page)}
        >
          {t('entryList.showMore', { count: remaining })}
        </button>
      )}
      {editing && <EntryDialog entryId={editing} onClose={() => setEditing(null)} />}
    </section>
  );
}
