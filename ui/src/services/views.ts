import { useEffect, useRef, useState } from 'preact/hooks';
import { invokeAll, on, toBridgeError, type ArgsOf, type CommandName, type ResultOf, type Settled } from '../bridge/bridge';
import { language } from '../i18n/i18n';
import { notify } from './notices';
import { refusalMessage } from './guard';

type QueryName = Extract<CommandName, `query.${string}`>;

export interface ViewState<K extends QueryName> {
  data: ResultOf<K> | null;
  /** Queries again now, e.g. after an action whose change event has not arrived yet. */
  refresh: () => void;
}

interface Asked {
  name: QueryName;
  args: object;
  settle: ((reply: Settled) => void)[];
}

let asked: Map<string, Asked> | null = null;

/**
 * Asks for a view model. The queries of one moment (a change event's re-queries, the views drawn
 * together) travel as one message and their replies land together, so the page draws them in one
 * pass instead of once per reply; a query asked twice in that moment is sent once.
 */
function ask(name: QueryName, argsKey: string, settle: (reply: Settled) => void): void {
  if (!asked) {
    asked = new Map();
    queueMicrotask(sendAsked);
  }
  const key = `${name} ${argsKey}`;
  const same = asked.get(key);
  if (same) same.settle.push(settle);
  else asked.set(key, { name, args: JSON.parse(argsKey) as object, settle: [settle] });
}

function sendAsked(): void {
  const queries = [...asked!.values()];
  asked = null;
  // Each reply is handed over in a task of its own, all queued at once, so a handler that throws
  // (a refusal before the first view, for the start's watchdog) stops no other; the page's state
  // changes still come before it draws.
  const deliver = (replyOf: (index: number) => Settled) =>
    queries.forEach((query, index) => query.settle.forEach((settle) => void Promise.resolve(replyOf(index)).then(settle)));
  invokeAll(queries.map(({ name, args }) => ({ name, args }))).then(
    (replies) => deliver((index) => replies[index]!),
    (reason: unknown) => deliver(() => ({ ok: false, value: toBridgeError(reason) })),
  );
}

/**
 * Keeps one view model of the core current: queried on mount, when the arguments change and after
 * every `changed` event touching one of `keys` (any change when `keys` is omitted), and after a
 * switch of the language.
 */
export function useView<K extends QueryName>(
  name: K,
  args: ArgsOf<K>,
  keys?: readonly string[],
  enabled = true,
  onError?: (reason: unknown) => void,
): ViewState<K> {
  const [data, setData] = useState<ResultOf<K> | null>(null);
  const sequence = useRef(0);
  const argsKey = JSON.stringify(args);
  const keysKey = keys?.join(',');
  // View models carry translated texts: a language switch asks again.
  const lang = language.value;

  const query = () => {
    const mine = ++sequence.current;
    ask(name, argsKey, (reply) => {
      // Replies can overtake each other; only the newest query may land.
      if (mine !== sequence.current) return;
      if (reply.ok) setData(reply.value as ResultOf<K>);
      else if (onError) onError(reply.value);
      else notify.error(refusalMessage(reply.value));
    });
  };

  useEffect(() => {
    if (!enabled) return;
    query();
    const off = on('changed', ({ keys: changed }) => {
      if (!keys || changed.some((key) => keys.includes(key))) query();
    });
    return () => {
      sequence.current++;
      off();
    };
  }, [name, argsKey, keysKey, enabled, lang]);

  return { data, refresh: query };
}
