import { invoke, type BlockedForm } from '../bridge/bridge';
import { SelectField, SwitchField, TextField } from '../components/fields';
import { Modal } from '../components/Modal';
import { formatLocale, t } from '../i18n/i18n';
import { guard } from '../services/guard';
import { useDraftForm } from '../services/drafts';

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
  const { form, update } = useDraftForm('query.blockedAreaDraft', { areaId });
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
            <TextField id="blocked-date" type="date" label={t('blockedList.date')} value={draft.date} onInput={(date) => update({ date })} />
            <TextField id="blocked-time" type="time" label={t('blockedList.start')} value={draft.time} onInput={(time) => update({ time })} />
            <TextField
              id="blocked-duration"
              label={t('blockedList.duration')}
              placeholder={t('entryForm.durationPlaceholder')}
              value={draft.duration}
              onInput={(duration) => update({ duration })}
            />
          </div>
          <TextField
            id="blocked-label"
            label={t('blockedList.label')}
            maxLength={80}
            placeholder={t('blockedAreas.labelPlaceholder')}
            value={draft.label}
            onInput={(label) => update({ label })}
          />
          <SelectField
            id="blocked-repeat"
            label={t('blockedList.repeat')}
            value={draft.repeat}
            options={repeats.map((repeat) => ({ value: repeat.value, label: t(repeat.key) }))}
            onChange={(repeat) => update({ repeat }, 'repeat')}
          />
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
            <TextField id="blocked-until" type="date" label={t('blockedAreas.endsOn')} value={draft.until} onInput={(until) => update({ until })} />
          )}
        </fieldset>
        <SwitchField
          id="blocked-locked"
          label={t('blockedAreas.lockedLabel')}
          hint={t('blockedAreas.lockedHint')}
          checked={draft.locked}
          onChange={(locked) => update({ locked })}
        />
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
