import { useEffect, useRef, useState } from 'preact/hooks';
import { invoke, type BlockedDraft, type BlockedForm } from '../bridge/bridge';
import { refusalMessage } from '../services/guard';
import { notify } from '../services/notices';

export type BlockedChange = 'open' | 'repeat' | 'field';

/** Holds the blocked-area dialog's draft; the core answers every edit with the draft to show. */
export function useBlockedForm(areaId: string | null) {
  const [form, setForm] = useState<BlockedForm | null>(null);
  const sequence = useRef(0);
  const latest = useRef<Partial<BlockedDraft>>({ areaId });

  const send = (draft: Partial<BlockedDraft>, change: BlockedChange) => {
    latest.current = draft;
    const mine = ++sequence.current;
    invoke('query.blockedAreaDraft', { draft, change }).then(
      (answer) => {
        if (mine !== sequence.current) return;
        latest.current = answer.draft;
        setForm(answer);
      },
      (reason) => notify.error(refusalMessage(reason)),
    );
  };

  useEffect(() => send({ areaId }, 'open'), [areaId]);

  const update = (changes: Partial<BlockedDraft>, change: BlockedChange = 'field') => {
    if (form) setForm({ ...form, draft: { ...form.draft, ...changes } });
    send({ ...latest.current, ...changes }, change);
  };

  return { form, update };
}
