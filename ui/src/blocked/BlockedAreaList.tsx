import { useState } from 'preact/hooks';
import { invoke, type BlockedRow } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { Menu } from '../components/Menu';
import { t } from '../i18n/i18n';
import { choose, confirm } from '../services/confirm';
import { guard } from '../services/guard';
import { useView } from '../services/views';
import { BlockedAreaDialog } from './BlockedAreaDialog';

/** The blocked areas of the coming week, with the dialog to create, edit, lock and delete them. */
export function BlockedAreaList() {
  const view = useView('query.blockedAreas', {}, ['blockedAreas']).data;
  // undefined: closed; null: a new area.
  const [editing, setEditing] = useState<string | null | undefined>(undefined);
  if (!view) return null;

  const setLocked = (row: BlockedRow, locked: boolean) =>
    guard(() => invoke('core.setBlockedAreaLocked', { areaId: row.occurrence.areaId, locked }), {
      success: locked ? 'blockedAreas.locked' : 'blockedAreas.unlocked',
    });

  const remove = async (row: BlockedRow) => {
    const { areaId, date, series } = row.occurrence;
    const deleted = { success: 'blockedAreas.deleted' };
    if (!series) {
      const yes = await confirm({
        title: t('blockedList.deleteTitle'),
        message: t('blockedList.deleteMessage'),
        confirmLabel: t('common.delete'),
        cancelLabel: t('common.cancel'),
        tone: 'danger',
        icon: 'trash',
      });
      if (yes) await guard(() => invoke('core.deleteBlockedArea', { areaId }), deleted);
      return;
    }
    const answer = await choose({
      title: t('blockedAreas.recurringTitle'),
      message: t('blockedAreas.recurringDelete'),
      confirmLabel: t('blockedAreas.wholeSeries'),
      alternativeLabel: t('blockedAreas.onlyThisOccurrence'),
      cancelLabel: t('common.cancel'),
      tone: 'danger',
      icon: 'repeat',
    });
    if (answer === 'alternative') await guard(() => invoke('core.deleteBlockedOccurrence', { areaId, date }), deleted);
    if (answer === 'confirm') await guard(() => invoke('core.deleteBlockedArea', { areaId }), deleted);
  };

  return (
    <section class="card blocked-list" aria-labelledby="blocked-list-heading" data-testid="blocked-list">
      <div class="card-head">
        <h2 id="blocked-list-heading">{t('blockedList.title')}</h2>
        <button type="button" class="button button-ghost" data-testid="blocked-add" onClick={() => setEditing(null)}>
          <Icon name="prohibit" />
          <span>{t('blockedList.add')}</span>
        </button>
      </div>
      <p class="hint">{t('blockedList.upcoming')}</p>
      {view.rows.length === 0 && <p class="hint">{t('blockedList.empty')}</p>}
      <ul class="blocked-rows">
        {view.rows.map((row) => {
          const { occurrence } = row;
          return (
            <li key={`${occurrence.areaId}-${occurrence.date}`} class="blocked-row" data-testid="blocked-row" data-area-id={occurrence.areaId}>
              <span class="blocked-range" data-testid="blocked-range">
                {row.rangeText}
              </span>
              <span class="blocked-label">{occurrence.label}</span>
              {occurrence.locked && (
                <span class="badge">
                  <Icon name="lock-simple" /> {t('blockedList.lockedBadge')}
                </span>
              )}
              {occurrence.series && <span class="badge">{t('blockedList.seriesBadge')}</span>}
              <Menu
                label={t('blockedList.actions')}
                testId="blocked-menu"
                items={[
                  { id: 'edit', label: t('blockedList.edit'), icon: 'pencil-simple', onSelect: () => setEditing(occurrence.areaId) },
                  occurrence.locked
                    ? { id: 'unlock', label: t('blockedList.unlock'), icon: 'lock-simple-open', onSelect: () => void setLocked(row, false) }
                    : { id: 'lock', label: t('blockedList.lock'), icon: 'lock-simple', onSelect: () => void setLocked(row, true) },
                  { id: 'delete', label: t('blockedList.delete'), icon: 'trash', danger: true, onSelect: () => void remove(row) },
                ]}
              />
            </li>
          );
        })}
      </ul>
      {editing !== undefined && <BlockedAreaDialog areaId={editing} onClose={() => setEditing(undefined)} />}
    </section>
  );
}
