import { useEffect, useRef, useState } from 'preact/hooks';
import { invoke, type EntryDraft, type EntryForm } from '../bridge/bridge';
import { refusalMessage } from '../services/guard';
import { notify } from '../services/notices';

export type DraftChange = 'open' | 'now' | 'minus' | 'plus' | 'project' | 'activity' | 'field';

/** What the page sends to open a form: a new entry of the selected project, or a stored entry. */
export function openingDraft(entryId?: string): Partial<EntryDraft> {
  return entryId ? { mode: 'edit', entryId } : { mode: 'add' };
}

/**
 * Holds a manual entry form: every edit goes to the core with what changed, and the core's answer
 * (the draft to show, the choices, whether it may be saved) replaces the form. Typing shows at once;
 * only the newest answer lands, so a slow reply cannot undo later keystrokes.
 */
export function useEntryForm(entryId?: string) {
  const [form, setForm] = useState<EntryForm | null>(null);
  const sequence = useRef(0);
  const latest = useRef<Partial<EntryDraft>>(openingDraft(entryId));

  const send = (draft: Partial<EntryDraft>, change: DraftChange) => {
    latest.current = draft;
    const mine = ++sequence.current;
    invoke('query.entryDraft', { draft, change }).then(
      (answer) => {
        if (mine !== sequence.current) return;
        latest.current = answer.draft;
        setForm(answer);
      },
      (reason) => notify.error(refusalMessage(reason)),
    );
  };

  const reset = () => send(openingDraft(entryId), 'open');

  useEffect(reset, [entryId]);

  const update = (changes: Partial<EntryDraft>, change: DraftChange = 'field') => {
    const draft = { ...latest.current, ...changes };
    if (form) setForm({ ...form, draft: { ...form.draft, ...changes } });
    send(draft, change);
  };

  return { form, update, reset };
}
