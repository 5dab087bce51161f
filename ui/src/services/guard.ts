import { toBridgeError } from '../bridge/bridge';
import { t, type Params } from '../i18n/i18n';
import { notify } from './notices';

export interface GuardOptions<T> {
  /** Key of the success notice, or a function of the result giving key and parameters (or nothing). */
  success?: string | ((result: T) => { key: string; params?: Params; kind?: 'success' | 'info' } | null);
}

export type Guarded<T> = { ok: true; value: T } | { ok: false; code: string };

/** The text shown for a refusal: the core's own (translated) message, else the generic one. */
export function refusalMessage(reason: unknown): string {
  const error = toBridgeError(reason);
  return error.message || t('errors.actionFailed');
}

/**
 * Every user action runs through here: a refusal becomes an error notice and nothing else happens
 * (the core leaves its state untouched on refusal), a success shows the action's notice.
 */
export async function guard<T>(action: () => Promise<T>, options: GuardOptions<T> = {}): Promise<Guarded<T>> {
  let value: T;
  try {
    value = await action();
  } catch (reason) {
    notify.error(refusalMessage(reason));
    return { ok: false, code: toBridgeError(reason).code };
  }
  const { success } = options;
  if (typeof success === 'string') notify.success(t(success));
  else if (success) {
    const notice = success(value);
    if (notice) (notice.kind === 'info' ? notify.info : notify.success)(t(notice.key, notice.params));
  }
  return { ok: true, value };
}
