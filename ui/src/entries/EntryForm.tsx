import { useState } from 'preact/hooks';
import type { EntryForm as Form } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { t } from '../i18n/i18n';
import type { useEntryForm } from './entry-draft';

interface EntryFormProps {
  id: string;
  entry: ReturnType<typeof useEntryForm>;
  onSubmit: (form: Form) => void;
  /** Extra buttons beside "Save" (the dialog's "Cancel"). */
  children?: preact.ComponentChildren;
}

/** The fields of "Add manual entry" and "Edit entry"; the core decides every value and rule shown. */
export function EntryFields({ id, entry, onSubmit, children }: EntryFormProps) {
  const { form, update } = entry;
  const [large, setLarge] = useState(false);
  if (!form) return null;
  const { draft } = form;
  const field = (name: string) => `${id}-${name}`;
  // A fresh form waits for a duration before it names what is missing.
  const problem = form.problem && (draft.duration.trim() !== '' || form.problem === 'errors.projectRequired') ? form.problem : null;
  return (
    <form
      class="entry-form"
      data-testid={id}
      onSubmit={(event) => {
        event.preventDefault();
        onSubmit(form);
      }}
    >
      {draft.mode === 'edit' && (
        <div class="field">
          <label for={field('project')}>{t('entryForm.project')}</label>
          <select
            id={field('project')}
            class="input"
            data-testid={field('project')}
            value={draft.projectId ?? ''}
            onChange={(event) => update({ projectId: event.currentTarget.value }, 'project')}
          >
            {form.projects.map((choice) => (
              <option key={choice.id ?? ''} value={choice.id ?? ''}>
                {choice.label}
              </option>
            ))}
          </select>
        </div>
      )}
      <div class="entry-form-row">
        <div class="field">
          <label for={field('date')}>{t('entryForm.date')}</label>
          <input
            id={field('date')}
            type="date"
            class="input"
            data-testid={field('date')}
            value={draft.date}
            onInput={(event) => update({ date: event.currentTarget.value })}
          />
        </div>
        <div class="field">
          <label for={field('time')}>{t('entryForm.start')}</label>
          <input
            id={field('time')}
            type="time"
            class="input"
            data-testid={field('time')}
            value={draft.time}
            onInput={(event) => update({ time: event.currentTarget.value })}
          />
        </div>
        <button type="button" class="button entry-now" data-testid={field('now')} onClick={() => update({}, 'now')}>
          {t('entryForm.now')}
        </button>
      </div>
      <div class="entry-form-row">
        <div class="field">
          <label for={field('duration')}>{t('entryForm.duration')}</label>
          <input
            id={field('duration')}
            class="input"
            data-testid={field('duration')}
            placeholder={t('entryForm.durationPlaceholder')}
            value={draft.duration}
            onInput={(event) => update({ duration: event.currentTarget.value })}
          />
        </div>
        <button
          type="button"
          class="button"
          data-testid={field('minus')}
          aria-label={t('entryForm.minusLabel')}
          disabled={!form.canDecrease}
          onClick={() => update({}, 'minus')}
        >
          {t('entryForm.minus')}
        </button>
        <button
          type="button"
          class="button"
          data-testid={field('plus')}
          aria-label={t('entryForm.plusLabel')}
          onClick={() => update({}, 'plus')}
        >
          {t('entryForm.plus')}
        </button>
      </div>
      <div class="field">
        <label for={field('activity')}>{t('entryForm.activity')}</label>
        <select
          id={field('activity')}
          class="input"
          data-testid={field('activity')}
          value={draft.activityId ?? ''}
          onChange={(event) => update({ activityId: event.currentTarget.value || null }, 'activity')}
        >
          {form.activities.map((choice) => (
            <option key={choice.id ?? ''} value={choice.id ?? ''}>
              {choice.label}
            </option>
          ))}
        </select>
      </div>
      <div class="field">
        <label for={field('note')}>{t('entryForm.note')}</label>
        <textarea
          id={field('note')}
          class={`input${large ? ' note-large' : ''}`}
          rows={large ? 8 : 2}
          data-testid={field('note')}
          maxLength={form.noteMaxLength}
          placeholder={t('entryForm.notePlaceholder')}
          value={draft.note}
          onInput={(event) => update({ note: event.currentTarget.value })}
        />
      </div>
      <div class="entry-form-switches">
        <label class="switch" for={field('large')}>
          <input
            id={field('large')}
            type="checkbox"
            role="switch"
            checked={large}
            data-testid={field('large')}
            onChange={(event) => setLarge(event.currentTarget.checked)}
          />
          <span class="switch-track" aria-hidden="true" />
          <span>{t('entryForm.enlargeNote')}</span>
        </label>
        <label class="switch" for={field('billable')}>
          <input
            id={field('billable')}
            type="checkbox"
            role="switch"
            checked={draft.billable}
            data-testid={field('billable')}
            onChange={(event) => update({ billable: event.currentTarget.checked })}
          />
          <span class="switch-track" aria-hidden="true" />
          <span>{t('entryForm.billable')}</span>
        </label>
      </div>
      {problem && (
        <p class="hint hint-error" role="status" data-testid={field('problem')}>
          {t(problem)}
        </p>
      )}
      <div class="dialog-actions">
        {children}
        <button type="submit" class="button button-primary" data-testid={field('save')} disabled={!form.canSave}>
          <Icon name="floppy-disk" />
          <span>{t('common.save')}</span>
        </button>
      </div>
    </form>
  );
}
