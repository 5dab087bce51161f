import type { EntryDraft } from '../bridge/bridge';
import { useDraftForm } from '../services/drafts';

/** What the page tells the core besides typing: see entryFormView in the core. */
export type EntryChange = 'now' | 'minus' | 'plus' | 'project' | 'activity' | 'field';

/** A new entry of the selected project, or the stored entry `entryId`. */
export function useEntryForm(entryId?: string) {
  const opening: Partial<EntryDraft> = entryId ? { mode: 'edit', entryId } : { mode: 'add' };
  const { form, update, reset } = useDraftForm('query.entryDraft', opening);
  return { form, reset, update: (changes: Partial<EntryDraft>, change: EntryChange = 'field') => update(changes, change) };
}
