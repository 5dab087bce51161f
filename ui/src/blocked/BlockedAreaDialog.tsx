import { invoke, type BlockedForm } from '../bridge/bridge';
import { Modal } from '../components/Modal';
import { formatLocale, t } from '../i18n/i18n';
import { guard } from '../services/guard';
import { useBlockedForm } from './blocked-draft';

const repeats = [
  { value: 'never', key: 'blockedAreas.repeatNever' },
  { value: 'daily', key: 'blockedAreas.repeatDaily' },
  { value: 'weekdays', key: 'blockedAreas.repeatWeekdays' },
  { value: 'weekly', key: 'blockedAreas.repeatWeekly' },
] as const;

/** Monday first, as the core counts weekdays; the names come from the interface language. */
function weekdayName(day: number): string {
  // 2024-01-01 was a Monday.
  return new Intl.DateTimeFormat(formatLocale(), { weekday: 'short' }).format(
    new Date(2024, 0, 1 + day),
  );
}

async function save(form: BlockedForm): Promise<boolean> {
  const { draft } = form;
  if (form.storedLocked && draft.areaId) {
    // A locked area takes nothing but its lock switch.
    const result = await guard(() => invoke('core.setBlockedAreaLocked', { areaId: draft.areaId!, locked: draft.locked }), {
      success: draft.locked ? 'blockedAreas.locked' : 'blockedAreas.unlocked',
    });
    return result.ok;
  }
  const area = form.area as Record<string, unknown>;
  const result = draft.areaId
    ? await guard(() => invoke('core.updateBlockedArea', { areaId: draft.areaId!, changes: area }), { success: 'blockedAreas.saved' })
    : await guard(() => invoke('core.addBlockedArea', { area }), { success: 'blockedAreas.created' });
  return result.ok;
}

/** "Edit blocked area": creates a new area (areaId null) or edits a stored one. */
export function BlockedAreaDialog({ areaId, onClose }: { areaId: string | null; onClose: () => void }) {
  const { form, update } = useBlockedForm(areaId);
  if (!form) return null;
  const { draft } = form;
  const frozen = form.storedLocked;
  return (
    <Modal labelledBy="blocked-dialog-title" onEscape={onClose} testId="blocked-dialog">
      <h2 id="blocked-dialog-title">{t('blockedAreas.dialogTitle')}</h2>
      <form
        class="blocked-form"
        onSubmit={async (event) => {
          event.preventDefault();
          if (await save(form)) onClose();
        }}
      >
        {frozen && (
          <p class="hint hint-warn" data-testid="blocked-locked-note">
            {t('blockedAreas.lockedNotice')}
          </p>
        )}
        {form.series && !frozen && (
          <p class="hint" data-testid="blocked-series-note">
            {t('blockedAreas.seriesNotice')}
          </p>
        )}
        <fieldset class="blocked-fields" disabled={frozen}>
          <div class="entry-form-row">
            <div class="field">
              <label for="blocked-date">{t('blockedList.date')}</label>
              <input id="blocked-date" type="date" class="input" data-testid="blocked-date" value={draft.date}
                onInput={(event) => update({ date: event.currentTarget.value })} />
            </div>
            <div class="field">
              <label for="blocked-time">{t('blockedList.start')}</label>
              <input id="blocked-time" type="time" class="input" data-testid="blocked-time" value={draft.time}
                onInput={(event) => update({ time: event.currentTarget.value })} />
            </div>
            <div class="field">
              <label for="blocked-duration">{t('blockedList.duration')}</label>
              <input id="blocked-duration" class="input" data-testid="blocked-duration" value={draft.duration}
                placeholder={t('entryForm.durationPlaceholder')}
                onInput={(event) => update({ duration: event.currentTarget.value })} />
            </div>
          </div>
          <div class="field">
            <label for="blocked-label">{t('blockedList.label')}</label>
            <input id="blocked-label" class="input" data-testid="blocked-label" value={draft.label} maxLength={80}
              placeholder={t('blockedAreas.labelPlaceholder')}
              onInput={(event) => update({ label: event.currentTarget.value })} />
          </div>
          <div class="field">
            <label for="blocked-repeat">{t('blockedList.repeat')}</label>
            <select id="blocked-repeat" class="input" data-testid="blocked-repeat" value={draft.repeat}
              onChange={(event) => update({ repeat: event.currentTarget.value as typeof draft.repeat }, 'repeat')}>
              {repeats.map((repeat) => (
                <option key={repeat.value} value={repeat.value}>
                  {t(repeat.key)}
                </option>
              ))}
            </select>
          </div>
          {draft.repeat === 'weekly' && (
            <div class="weekday-toggles" role="group" aria-label={t('blockedList.weekdays')}>
              {[0, 1, 2, 3, 4, 5, 6].map((day) => {
                const on = draft.weekdays.includes(day);
                return (
                  <button key={day} type="button" class={`toggle${on ? ' toggle-on' : ''}`} aria-pressed={on}
                    data-testid={`blocked-weekday-${day}`}
                    onClick={() => update({ weekdays: on ? draft.weekdays.filter((d) => d !== day) : [...draft.weekdays, day].sort() })}>
                    {weekdayName(day)}
                  </button>
                );
              })}
            </div>
          )}
          {draft.repeat !== 'never' && (
            <div class="field">
              <label for="blocked-until">{t('blockedAreas.endsOn')}</label>
              <input id="blocked-until" type="date" class="input" data-testid="blocked-until" value={draft.until}
                onInput={(event) => update({ until: event.currentTarget.value })} />
            </div>
          )}
        </fieldset>
        <div class="field field-switch">
          <label class="switch" for="blocked-locked">
            <input id="blocked-locked" type="checkbox" role="switch" checked={draft.locked} data-testid="blocked-locked"
              aria-describedby="blocked-locked-hint"
              onChange={(event) => update({ locked: event.currentTarget.checked })} />
            <span class="switch-track" aria-hidden="true" />
            <span>{t('blockedAreas.lockedLabel')}</span>
          </label>
          <p class="hint" id="blocked-locked-hint">
            {t('blockedAreas.lockedHint')}
          </p>
        </div>
        {form.problem && draft.duration.trim() !== '' && (
          <p class="hint hint-error" role="status" data-testid="blocked-problem">
            {t(form.problem)}
          </p>
        )}
        <div class="dialog-actions">
          <button type="button" class="button" data-testid="blocked-cancel" onClick={onClose}>
            {t('common.cancel')}
          </button>
          <button type="submit" class="button button-primary" data-testid="blocked-save" disabled={!form.canSave}>
            {t('common.save')}
          </button>
        </div>
      </form>
    </Modal>
  );
}
