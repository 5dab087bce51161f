import { invoke, type EntryForm } from '../bridge/bridge';
import { Modal } from '../components/Modal';
import { t } from '../i18n/i18n';
import { guard } from '../services/guard';
import { useEntryForm } from './entry-draft';
import { EntryFields } from './EntryForm';

/** "Edit entry": the project may change here, and the activity list follows it. */
export function EntryDialog({ entryId, onClose }: { entryId: string; onClose: () => void }) {
  const entry = useEntryForm(entryId);
  const save = async (form: EntryForm) => {
    // Only what the user changed: a field left as shown keeps the entry's exact milliseconds.
    const changes = form.changes ?? {};
    const result = await guard(() => invoke('core.updateEntry', { entryId, changes }), {
      success: 'entries.updated',
    });
    if (result.ok) onClose();
  };
  // The dialog opens once the core answered, so the focus lands in a field that exists.
  if (!entry.form) return null;
  return (
    <Modal labelledBy="entry-dialog-title" onEscape={onClose} testId="entry-dialog" initialFocus="#entry-edit-duration">
      <h2 id="entry-dialog-title">{t('entryForm.editTitle')}</h2>
      <EntryFields id="entry-edit" entry={entry} onSubmit={save}>
        <button type="button" class="button" data-testid="entry-edit-cancel" onClick={onClose}>
          {t('common.cancel')}
        </button>
      </EntryFields>
    </Modal>
  );
}
