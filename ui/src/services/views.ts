import { useEffect, useRef, useState } from 'preact/hooks';
import { invoke, on, type ArgsOf, type CommandName, type ResultOf } from '../bridge/bridge';
import { language } from '../i18n/i18n';
import { notify } from './notices';
import { refusalMessage } from './guard';

type QueryName = Extract<CommandName, `query.${string}`>;

export interface ViewState<K extends QueryName> {
  data: ResultOf<K> | null;
  /** Queries again now, e.g. after an action whose change event has not arrived yet. */
  refresh: () => void;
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
    (invoke as (n: K, a: ArgsOf<K>) => Promise<ResultOf<K>>)(name, JSON.parse(argsKey) as ArgsOf<K>).then(
      // Replies can overtake each other; only the newest query may land.
      (result) => {
        if (mine === sequence.current) setData(result);
      },
      (reason) => {
        if (mine !== sequence.current) return;
        if (onError) onError(reason);
        else notify.error(refusalMessage(reason));
      },
    );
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
