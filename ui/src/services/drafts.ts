import { useEffect, useRef, useState } from 'preact/hooks';
import { invoke, type ResultOf } from '../bridge/bridge';
import { language } from '../i18n/i18n';
import { refusalMessage } from './guard';
import { notify } from './notices';

type DraftQuery = 'query.entryDraft' | 'query.blockedAreaDraft';
export type DraftOf<K extends DraftQuery> = ResultOf<K>['draft'];

/**
 * Holds a form whose every rule is the core's: each edit goes to the core with what changed, and the
 * answer (the draft to show, the choices, whether it may be saved) replaces the form. Typing shows at
 * once; only the newest answer lands, so a slow reply cannot undo later keystrokes. `opening` is what
 * the form opens with ('open'), again after `reset`. The answer carries translated choices, so a
 * switch of the language asks again for the draft as it stands.
 */
export function useDraftForm<K extends DraftQuery>(name: K, opening: Partial<DraftOf<K>>) {
  const [form, setForm] = useState<ResultOf<K> | null>(null);
  const sequence = useRef(0);
  const latest = useRef<Partial<DraftOf<K>>>(opening);
  const openingKey = JSON.stringify(opening);

  const send = (draft: Partial<DraftOf<K>>, change: string) => {
    latest.current = draft;
    const mine = ++sequence.current;
    const query = invoke as (name: DraftQuery, args: { draft: unknown; change: string }) => Promise<ResultOf<K>>;
    query(name, { draft, change }).then(
      (answer) => {
        if (mine !== sequence.current) return;
        latest.current = answer.draft;
        setForm(answer);
      },
      (reason) => notify.error(refusalMessage(reason)),
    );
  };

  const reset = () => send(JSON.parse(openingKey) as Partial<DraftOf<K>>, 'open');
  useEffect(reset, [openingKey]);

  const lang = language.value;
  const askedIn = useRef(lang);
  useEffect(() => {
    if (askedIn.current === lang) return;
    askedIn.current = lang;
    // Before the first answer the draft is only what the form opens with.
    if (form) send(latest.current, 'field');
    else reset();
  }, [lang]);

  const update = (changes: Partial<DraftOf<K>>, change = 'field') => {
    if (form) setForm({ ...form, draft: { ...form.draft, ...changes } });
    send({ ...latest.current, ...changes }, change);
  };

  return { form, update, reset };
}
