import { invoke, type EntryForm } from '../bridge/bridge';
import { t } from '../i18n/i18n';
import { guard } from '../services/guard';
import { useEntryForm } from './entry-draft';
import { EntryFields } from './EntryForm';
import { PluginPanelActions } from '../plugins/PluginPanelActions';

/** The values of a form as the store's operations take them; the core parsed them already. */
function entryValues(form: EntryForm) {
  const { draft } = form;
  return {
    projectId: draft.projectId ?? '',
    startTime: form.startTime ?? 0,
    durationMs: form.durationMs ?? 0,
    note: draft.note,
    billable: draft.billable,
  };
}

/** "Add manual entry" in the main view: always for the selected project; resets after a save. */
export function ManualEntry() {
  const entry = useEntryForm();
  const save = async (form: EntryForm) => {
    const { draft } = form;
    const values = entryValues(form);
    const result = await guard(
      () => invoke('core.addEntry', draft.activityId ? { ...values, activityId: draft.activityId } : values),
      { success: 'entries.saved' },
    );
    if (result.ok) entry.reset();
  };
  return (
    <section class="card manual-entry" aria-labelledby="manual-entry-heading" data-testid="manual-entry">
      <h2 id="manual-entry-heading">{t('entryForm.addTitle')}</h2>
      <PluginPanelActions kind="entryPanelActions" params={{ projectId: entry.form?.draft.projectId ?? null }} />
      <EntryFields id="entry-add" entry={entry} onSubmit={save} />
    </section>
  );
}
