import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import type { EntryForm as Form } from '../bridge/bridge';
import { ChoiceField, SwitchField, TextField } from '../components/fields';
import { Icon } from '../components/Icon';
import { t } from '../i18n/i18n';
import type { useEntryForm } from './entry-draft';

interface EntryFormProps {
  id: string;
  entry: ReturnType<typeof useEntryForm>;
  onSubmit: (form: Form) => void;
  /** Extra buttons beside "Save" (the dialog's "Cancel"). */
  children?: ComponentChildren;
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
        <ChoiceField
          id={field('project')}
          label={t('entryForm.project')}
          value={draft.projectId}
          choices={form.projects}
          onChange={(projectId) => update({ projectId }, 'project')}
        />
      )}
      <div class="entry-form-row">
        <TextField id={field('date')} type="date" label={t('entryForm.date')} value={draft.date} onInput={(date) => update({ date })} />
        <TextField id={field('time')} type="time" label={t('entryForm.start')} value={draft.time} onInput={(time) => update({ time })} />
        <button type="button" class="button entry-now" data-testid={field('now')} onClick={() => update({}, 'now')}>
          {t('entryForm.now')}
        </button>
      </div>
      <div class="entry-form-row">
        <TextField
          id={field('duration')}
          label={t('entryForm.duration')}
          placeholder={t('entryForm.durationPlaceholder')}
          value={draft.duration}
          onInput={(duration) => update({ duration })}
        />
        <button
          type="button"
          class="button"
          data-testid={field('minus')}
          title={t('entryForm.minusLabel')}
          disabled={!form.canDecrease}
          onClick={() => update({}, 'minus')}
        >
          {t('entryForm.minus')}
        </button>
        <button type="button" class="button" data-testid={field('plus')} title={t('entryForm.plusLabel')} onClick={() => update({}, 'plus')}>
          {t('entryForm.plus')}
        </button>
      </div>
      <ChoiceField
        id={field('activity')}
        label={t('entryForm.activity')}
        value={draft.activityId}
        choices={form.activities}
        onChange={(activityId) => update({ activityId }, 'activity')}
      />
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
        <SwitchField id={field('large')} label={t('entryForm.enlargeNote')} checked={large} onChange={setLarge} />
        <SwitchField id={field('billable')} label={t('entryForm.billable')} checked={draft.billable} onChange={(billable) => update({ billable })} />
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
